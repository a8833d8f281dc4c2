#pragma once
// A PNG written a band of rows at a time, top to bottom, its pixel data
// deflated on several threads: 8-bit RGB, not interlaced, with the
// resolution chunk Qt's writer puts in. The rows are cut into pieces that
// zlib deflates independently, each but the last ended on a byte boundary
// (Z_SYNC_FLUSH), so the pieces joined in order are one zlib stream, whose
// checksum is the pieces' checksums combined (adler32_combine).
//
// The same stream writes an animated PNG (APNG): the control chunk after the
// header, then per frame its control chunk and its rows, the first frame as
// the picture's own data (what a viewer without APNG shows) and the later
// ones as frame data chunks, each frame a zlib stream of its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QImage>

namespace tv {

class PngStream {
public:
    // Writes all of the bytes given, or says false; the caller keeps why.
    using Put = std::function<bool(const unsigned char* data, std::size_t bytes)>;

    PngStream(int width, int height, int dotsPerMeterX, int dotsPerMeterY, Put put);
    ~PngStream();
    PngStream(const PngStream&) = delete;
    PngStream& operator=(const PngStream&) = delete;

    // Rows of a picture `width` pixels wide that are deflated as one piece.
    // Bands of a multiple of these rows give the very bytes that the whole
    // picture in one band gives.
    static int RowsAPiece(int width);

    // The signature and the header chunks; with `animated`, the animation
    // control chunk too, for `frames` frames played `plays` times (0: for
    // ever). A count not known yet is put right later (AnimationControl).
    bool Begin();
    bool Begin(bool animated, std::uint32_t frames, std::uint32_t plays);

    // An animation's next frame: the rectangle of the picture it replaces
    // (the first frame is the whole picture) and how long it is shown. Its
    // rows follow by Add, `rows` counted within the frame, `band` holding
    // the picture's whole width; x is where the frame's columns start in it.
    bool BeginFrame(int x, int y, int width, int height, int delayMs);
    // After the last frame: the end chunk.
    bool End();

    // Where the animation control chunk's data stands in the file, and its
    // 8 data bytes and 4 check bytes for `frames` frames, to put a count
    // learnt only at the end in place.
    static constexpr std::size_t kAnimationControlAt = 8 + 25 + 8;
    static std::array<unsigned char, 12> AnimationControl(std::uint32_t frames,
                                                          std::uint32_t plays);
    std::uint32_t FramesBegun() const { return frames_; }

    // The next `rows` rows of the picture (or frame), from rows [first,
    // first + rows) of `band` (Format_RGB32, the picture's width). After the
    // last row a still picture's stream is complete, an animation's frame. False once a write
    // fails, or with `*outOfMemory` set when the buffers cannot be had.
    bool Add(const QImage& band, int first, int rows, bool* outOfMemory);

    int RowsWritten() const { return done_; }

private:
    bool Chunk(const char* type, const unsigned char* data, std::size_t bytes,
               const unsigned char* more = nullptr, std::size_t moreBytes = 0);
    // A chunk whose data is `head` then `data`, the check of `data` known.
    bool ChunkChecked(const char* type, const unsigned char* head, std::size_t headBytes,
                      const unsigned char* data, std::size_t bytes, std::uint32_t dataCrc);
    // A deflated piece of `rows` rows as the next data chunk: `bytes` at
    // `data`, with 2 bytes of room before them (the zlib header) and 4
    // after (the checksum); the check of those bytes, and the checksum and
    // length of the filtered rows they hold.
    bool WritePiece(unsigned char* data, std::size_t bytes, std::uint32_t dataCrc, int rows,
                    std::uint32_t adler, std::size_t filteredBytes);

    int width_; // the picture's
    int height_;
    int frameWidth_; // of the frame being written: the picture's, for a still one
    int frameHeight_;
    int frameLeft_ = 0; // where the frame's columns start in the bands given
    int level_ = 1;     // the zlib level the frame is deflated at
    int dotsPerMeterX_;
    int dotsPerMeterY_;
    Put put_;
    bool animated_ = false;
    std::uint32_t frames_ = 0;            // frames begun
    std::uint32_t sequence_ = 0;          // of the next frame control or data chunk
    int done_ = 0;                        // rows of the frame written so far
    std::uint32_t adler_ = 1;             // of the filtered rows so far
    std::vector<unsigned char> lastRow_;  // the previous row as RGB, for the filters
    // An animation's deflate buffers and threads, kept from frame to frame.
    struct Kept;
    std::unique_ptr<Kept> kept_;
};

} // namespace tv

#pragma once
// A PNG written a band of rows at a time, top to bottom, its pixel data
// deflated on several threads: 8-bit RGB, not interlaced, with the
// resolution chunk Qt's writer puts in. The rows are cut into pieces that
// zlib deflates independently, each but the last ended on a byte boundary
// (Z_SYNC_FLUSH), so the pieces joined in order are one zlib stream, whose
// checksum is the pieces' checksums combined (adler32_combine).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <QImage>

namespace tv {

class PngStream {
public:
    // Writes all of the bytes given, or says false; the caller keeps why.
    using Put = std::function<bool(const unsigned char* data, std::size_t bytes)>;

    PngStream(int width, int height, int dotsPerMeterX, int dotsPerMeterY, Put put);

    // The signature and the header chunks.
    bool Begin();
    // The next `rows` rows of the picture, from rows [first, first + rows)
    // of `band` (Format_RGB32, the picture's width). After the last row the
    // stream is complete. False once a write fails, or with `*outOfMemory`
    // set when the buffers cannot be had.
    bool Add(const QImage& band, int first, int rows, bool* outOfMemory);

    int RowsWritten() const { return done_; }

private:
    bool Chunk(const char* type, const unsigned char* data, std::size_t bytes,
               const unsigned char* more = nullptr, std::size_t moreBytes = 0);

    int width_;
    int height_;
    int dotsPerMeterX_;
    int dotsPerMeterY_;
    Put put_;
    int done_ = 0;                        // rows written so far
    std::uint32_t adler_ = 1;             // of the filtered rows so far
    std::vector<unsigned char> lastRow_;  // the previous row as RGB, for the filters
};

} // namespace tv

#pragma once
// Writing a picture as a standard BMP file, or as PNG when its name asks for it.

#include <cstdint>
#include <memory>

#include <QImage>
#include <QString>

namespace tv {

// True for a name ending in ".png" in any letter case.
bool IsPngName(const QString& fileName);

// Writes `source` to `fileName` (used unchanged, relative to the current
// folder; its bytes as given, see platform/file_names.h): PNG for a name
// ending in ".png", else BMP, the same pixels either way. An RGB32 picture
// is written straight from its pixels, nothing copied; the BMP is 24-bit
// with the 40-byte info header, rows bottom-up, each padded to 4 bytes. The
// file is put in place once complete and an existing one is replaced as its
// user set it up (platform/atomic_file.h), so it is either complete or
// untouched. On failure returns false and sets `error` to:
//   Cannot create file "<full name>". <system's reason>
// where a buffer that cannot be had gives the reason
//   The picture of W x H pixels is too large to encode.
bool SaveBitmapCopy(const QImage& source, const QString& fileName, QString* error);

// A picture file written a band of rows at a time, as the rows are made, so
// the whole picture need never be in memory; the file is put in place by
// Commit, as SaveBitmapCopy's. Errors are worded as SaveBitmapCopy's; after
// the first one every call repeats it and nothing more is written.
class PictureFileWriter {
public:
    explicit PictureFileWriter(const QString& fileName);
    ~PictureFileWriter();   // a file not committed is discarded
    PictureFileWriter(const PictureFileWriter&) = delete;
    PictureFileWriter& operator=(const PictureFileWriter&) = delete;

    // Gets the file ready for a picture of width x height (PNG for a name
    // ending in ".png"); a PNG's resolution is that of a new bitmap unless given.
    bool Open(int width, int height, int dotsPerMeterX, int dotsPerMeterY, QString* error);
    bool Open(int width, int height, QString* error) { return Open(width, height, -1, -1, error); }
    // Rows [0, rows) of `band` (Format_RGB32, the picture's width) are the
    // picture's rows from `top` on. A BMP takes its bands in any order, a PNG
    // from the top down.
    bool Write(const QImage& band, int top, int rows, QString* error);
    bool Commit(QString* error);
    void Cancel();

private:
    struct State;
    bool Stop(QString* error, const QString& reason = QString());
    std::unique_ptr<State> state_;
};

// The BMP layout: header bytes before the pixels, and bytes a pixel row.
inline constexpr std::uint32_t kBmpHeaderBytes = 14 + 40;
std::uint32_t BmpRowBytes(int width);

} // namespace tv

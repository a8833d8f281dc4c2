#pragma once
// Writing a picture as a standard BMP file, or as PNG when its name asks for it.

#include <cstdint>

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

// The BMP layout: header bytes before the pixels, and bytes a pixel row.
inline constexpr std::uint32_t kBmpHeaderBytes = 14 + 40;
std::uint32_t BmpRowBytes(int width);

} // namespace tv

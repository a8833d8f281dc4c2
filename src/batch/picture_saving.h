#pragma once
// Writing a picture as a standard BMP file, or as PNG when its name asks for it.

#include <QImage>
#include <QString>

namespace tv {

// True for a name ending in ".png" in any letter case.
bool IsPngName(const QString& fileName);

// Copies `source` into a fresh bitmap and writes that copy to `fileName`
// (used unchanged, relative to the current folder; its bytes as given, see
// platform/file_names.h): PNG for a name ending in ".png", else BMP, the
// same pixels either way. The file is written beside its place and renamed
// over it at the end, so it is either complete or untouched. On failure
// returns false and sets `error` to:
//   Cannot create file "<full name>". <system's reason>
bool SaveBitmapCopy(const QImage& source, const QString& fileName, QString* error);

} // namespace tv

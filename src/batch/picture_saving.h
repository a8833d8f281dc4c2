#pragma once
// Writing a picture as a standard BMP file.

#include <QImage>
#include <QString>

namespace tv {

// Copies `source` into a fresh bitmap and writes that copy to `fileName`
// (used unchanged, relative to the current folder) through QSaveFile, so the
// file is either complete or untouched. On failure returns false and sets
// `error` to: Cannot create file "<full name>". <system's reason>
bool SaveBitmapCopy(const QImage& source, const QString& fileName, QString* error);

} // namespace tv

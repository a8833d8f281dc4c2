#include "batch/picture_saving.h"

#include <algorithm>

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

namespace tv {

namespace {

bool Fail(const QString& fileName, const QString& reason, QString* error)
{
    if (error) {
        *error = QStringLiteral("Cannot create file \"%1\". %2")
                     .arg(QFileInfo(fileName).absoluteFilePath(), reason);
    }
    return false;
}

} // namespace

bool SaveBitmapCopy(const QImage& source, const QString& fileName, QString* error)
{
    if (fileName.isEmpty())
        return Fail(fileName, QStringLiteral("No such file or directory"), error);

    // A plain pixel copy of the same size; Qt writes 32-bit RGB as a 24-bit
    // BMP with the 40-byte info header.
    QImage copy(source.size(), QImage::Format_RGB32);
    if (!source.isNull()) {
        const QImage pixels = source.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < pixels.height(); ++y) {
            std::copy_n(reinterpret_cast<const QRgb*>(pixels.constScanLine(y)), pixels.width(),
                        reinterpret_cast<QRgb*>(copy.scanLine(y)));
        }
    }

    // Written to a temporary file renamed over the target at the end, so a
    // failure never leaves half a picture or spoils an older one.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(fileName, file.errorString(), error);
    QImageWriter writer(&file, "bmp");
    if (!writer.write(copy)) {
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                                                                    : writer.errorString();
        file.cancelWriting();
        return Fail(fileName, reason, error);
    }
    if (!file.commit())
        return Fail(fileName, file.errorString(), error);
    return true;
}

} // namespace tv

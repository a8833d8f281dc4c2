#include "batch/picture_saving.h"

#include <algorithm>

#include <QFileDevice>
#include <QFileInfo>
#include <QImageWriter>

#include "platform/atomic_file.h"
#include "platform/file_names.h"

namespace tv {

namespace {

bool Fail(const QString& fileName, const QString& reason, QString* error)
{
    if (error) {
        *error = QStringLiteral("Cannot create file \"%1\". %2")
                     .arg(ShownFileName(QFileInfo(fileName).absoluteFilePath()), reason);
    }
    return false;
}

} // namespace

bool IsPngName(const QString& fileName)
{
    return fileName.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
}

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

    AtomicFile file(FileNameBytes(fileName));
    if (!file.Open())
        return Fail(fileName, file.Error(), error);
    QImageWriter writer(file.Device(), IsPngName(fileName) ? "png" : "bmp");
    if (!writer.write(copy)) {
        const QString reason = writer.errorString();
        file.Cancel();
        return Fail(fileName, reason, error);
    }
    if (!file.Commit())
        return Fail(fileName, file.Error(), error);
    return true;
}

} // namespace tv

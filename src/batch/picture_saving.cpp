#include "batch/picture_saving.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include <QFileDevice>
#include <QFileInfo>
#include <QImageWriter>

#include "map/map_picture.h"
#include "map/worker_pool.h"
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

QString TooLargeReason(const QImage& picture, const char* what)
{
    return QStringLiteral("The picture of %1 x %2 pixels is too large to %3.")
        .arg(picture.width())
        .arg(picture.height())
        .arg(QLatin1String(what));
}

// The resolution a new bitmap gets, which is what the file always carried:
// the pictures were written from a fresh copy.
int DefaultDotsPerMeter()
{
    static const int dotsPerMeter = [] {
        const QImage fresh(1, 1, QImage::Format_RGB32);
        return fresh.dotsPerMeterX() ? fresh.dotsPerMeterX() : 2834;
    }();
    return dotsPerMeter;
}

void PutLittleEndian(unsigned char* at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The 14-byte file header and the 40-byte BITMAPINFOHEADER of an
// uncompressed 24-bit picture, rows bottom-up.
std::array<unsigned char, kBmpHeaderBytes> BmpHeader(int width, int height, std::uint32_t rowBytes)
{
    std::array<unsigned char, kBmpHeaderBytes> header{};
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
    const std::uint32_t dotsPerMeter = static_cast<std::uint32_t>(DefaultDotsPerMeter());
    header[0] = 'B';
    header[1] = 'M';
    PutLittleEndian(&header[2], kBmpHeaderBytes + imageBytes, 4);   // file size
    PutLittleEndian(&header[10], kBmpHeaderBytes, 4);               // offset of the pixels
    PutLittleEndian(&header[14], 40, 4);                            // info header size
    PutLittleEndian(&header[18], static_cast<std::uint32_t>(width), 4);
    PutLittleEndian(&header[22], static_cast<std::uint32_t>(height), 4);
    PutLittleEndian(&header[26], 1, 2);                             // planes
    PutLittleEndian(&header[28], 24, 2);                            // bits a pixel
    PutLittleEndian(&header[30], 0, 4);                             // BI_RGB
    PutLittleEndian(&header[34], imageBytes, 4);
    PutLittleEndian(&header[38], dotsPerMeter, 4);
    PutLittleEndian(&header[42], dotsPerMeter, 4);
    return header;                                                  // no palette
}

// Rows [first, last) of the file (row 0 is the picture's bottom row) as
// blue, green, red, each row padded to four bytes.
void ConvertRows(const QImage& picture, int first, int last, std::uint32_t rowBytes, unsigned char* out)
{
    const int width = picture.width();
    for (int row = first; row < last; ++row) {
        const auto* in = reinterpret_cast<const QRgb*>(picture.constScanLine(picture.height() - 1 - row));
        unsigned char* at = out;
        for (int x = 0; x < width; ++x) {
            const QRgb rgb = in[x];
            at[0] = static_cast<unsigned char>(rgb);
            at[1] = static_cast<unsigned char>(rgb >> 8);
            at[2] = static_cast<unsigned char>(rgb >> 16);
            at += 3;
        }
        std::memset(at, 0, rowBytes - 3 * static_cast<std::size_t>(width));
        out += rowBytes;
    }
}

// Streams the rows bottom-up a megabyte or so at a time. A large picture's
// chunks are converted a round at a time on several threads, then written
// in order, so the writing never waits long on the conversion and only a
// few chunks are held at once. `picture` is RGB32.
bool WriteBmp(const QImage& picture, AtomicFile& file, QString& reason)
{
    const int width = picture.width();
    const int height = picture.height();
    const std::uint32_t rowBytes = BmpRowBytes(width);
    constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
    const int rowsAChunk = static_cast<int>(std::clamp<std::size_t>(kChunkBytes / rowBytes, 1, height));
    const std::size_t chunkBytes = std::size_t(rowsAChunk) * rowBytes;
    const int chunks = (height + rowsAChunk - 1) / rowsAChunk;
    int threads = std::clamp(DefaultDrawThreads(), 1, chunks);
    // Fewer chunks a round when the memory for many is not there.
    std::unique_ptr<unsigned char[]> buffer;
    while (!buffer) {
        buffer.reset(new (std::nothrow) unsigned char[chunkBytes * std::size_t(threads)]);
        if (!buffer && threads == 1)
            break;
        if (!buffer)
            threads /= 2;
    }
    if (!buffer) {
        reason = TooLargeReason(picture, "encode");
        return false;
    }
    QIODevice& device = *file.Device();
    // A failed write is kept by the file and ends the writing at once.
    const auto put = [&](const unsigned char* data, std::size_t bytes) {
        if (device.write(reinterpret_cast<const char*>(data), static_cast<qint64>(bytes))
                == static_cast<qint64>(bytes)
            && file.WriteError().isEmpty())
            return true;
        reason = file.WriteError().isEmpty() ? device.errorString() : file.WriteError();
        return false;
    };
    const auto header = BmpHeader(width, height, rowBytes);
    if (!put(header.data(), header.size()))
        return false;
    // A thread the system will not start leaves its chunks to the others.
    WorkerPool pool(threads);
    for (int round = 0; round < chunks; round += threads) {
        const int inRound = std::min(threads, chunks - round);
        pool.Run(static_cast<std::size_t>(inRound), [&](std::size_t k) {
            const int first = (round + static_cast<int>(k)) * rowsAChunk;
            ConvertRows(picture, first, std::min(height, first + rowsAChunk), rowBytes,
                        buffer.get() + chunkBytes * k);
        });
        const int rowsInRound = std::min(height, (round + inRound) * rowsAChunk) - round * rowsAChunk;
        if (!put(buffer.get(), std::size_t(rowsInRound) * rowBytes))
            return false;
    }
    return true;
}

// PNG goes through Qt's writer, whose buffers are its own: one that fails
// ends the writing with an error, or with std::bad_alloc.
bool WriteWithQt(const QImage& picture, QIODevice& device, const char* format, QString& reason)
{
    try {
        QImageWriter writer(&device, format);
        if (writer.write(picture))
            return true;
        reason = writer.errorString();
    } catch (const std::bad_alloc&) {
        reason = TooLargeReason(picture, "encode");
    }
    return false;
}

} // namespace

std::uint32_t BmpRowBytes(int width)
{
    return (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
}

bool IsPngName(const QString& fileName)
{
    return fileName.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
}

bool SaveBitmapCopy(const QImage& source, const QString& fileName, QString* error)
{
    if (fileName.isEmpty())
        return Fail(fileName, QStringLiteral("No such file or directory"), error);

    // The pictures are drawn in RGB32 and written from where they are; any
    // other bitmap is converted first.
    QImage converted;
    if (!source.isNull() && source.format() != QImage::Format_RGB32) {
        converted = source.convertToFormat(QImage::Format_RGB32);
        if (converted.isNull())
            return Fail(fileName, TooLargeReason(source, "convert"), error);
    }
    const QImage& picture = converted.isNull() ? source : converted;

    AtomicFile file(FileNameBytes(fileName));
    if (!file.Open())
        return Fail(fileName, file.Error(), error);
    const bool bmp = !IsPngName(fileName) && !picture.isNull();
    // A BMP's size is known: a disk without room for it fails before the first byte.
    if (bmp && !file.Reserve(qint64{kBmpHeaderBytes} + qint64{BmpRowBytes(picture.width())} * picture.height()))
        return Fail(fileName, file.Error(), error);
    QString reason;
    // An empty bitmap is refused by Qt's writer, with its own reason.
    const bool written = bmp ? WriteBmp(picture, file, reason)
                             : WriteWithQt(picture, *file.Device(), IsPngName(fileName) ? "png" : "bmp", reason);
    if (!written) {
        if (const QString kept = file.WriteError(); !kept.isEmpty())
            reason = kept;
        file.Cancel();
        return Fail(fileName, reason, error);
    }
    // A write that failed under Qt's writer shows here, with its reason.
    if (!file.Commit())
        return Fail(fileName, file.Error(), error);
    return true;
}

} // namespace tv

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

#include "batch/png_stream.h"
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

QString TooLargeReason(int width, int height, const char* what)
{
    return QStringLiteral("The picture of %1 x %2 pixels is too large to %3.")
        .arg(width)
        .arg(height)
        .arg(QLatin1String(what));
}

QString TooLargeReason(const QImage& picture, const char* what)
{
    return TooLargeReason(picture.width(), picture.height(), what);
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

// Rows [first, last) of a band of `height` rows (row 0 is its bottom row)
// as blue, green, red, each row padded to four bytes.
void ConvertRows(const QImage& band, int height, int first, int last, std::uint32_t rowBytes,
                 unsigned char* out)
{
    const int width = band.width();
    for (int row = first; row < last; ++row) {
        const auto* in = reinterpret_cast<const QRgb*>(band.constScanLine(height - 1 - row));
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

struct PictureFileWriter::State {
    explicit State(const QString& name) : fileName(name), file(FileNameBytes(name)) {}
    QString fileName;
    AtomicFile file;
    bool png = false;
    int width = 0;
    int height = 0;
    std::uint32_t rowBytes = 0;
    std::unique_ptr<PngStream> stream;
    // The first failure, kept until Commit says it.
    QString failure;
};

PictureFileWriter::PictureFileWriter(const QString& fileName) : state_(std::make_unique<State>(fileName)) {}

PictureFileWriter::~PictureFileWriter() = default;

bool PictureFileWriter::Open(int width, int height, int dotsPerMeterX, int dotsPerMeterY, QString* error)
{
    State& s = *state_;
    if (s.fileName.isEmpty())
        return Fail(s.fileName, QStringLiteral("No such file or directory"), error);
    s.png = IsPngName(s.fileName);
    s.width = width;
    s.height = height;
    s.rowBytes = BmpRowBytes(width);
    if (!s.file.Open())
        return Fail(s.fileName, s.file.Error(), error);
    if (s.png) {
        if (dotsPerMeterX < 0)
            dotsPerMeterX = dotsPerMeterY = DefaultDotsPerMeter();
        s.stream = std::make_unique<PngStream>(
            width, height, dotsPerMeterX, dotsPerMeterY,
            [&file = s.file](const unsigned char* data, std::size_t bytes) {
                QIODevice& device = *file.Device();
                return device.write(reinterpret_cast<const char*>(data), static_cast<qint64>(bytes))
                           == static_cast<qint64>(bytes)
                    && file.WriteError().isEmpty();
            });
        if (!s.stream->Begin())
            return Stop(error);
        return true;
    }
    // A BMP's size is known: a disk without room for it fails before the first byte.
    if (!s.file.Reserve(qint64{kBmpHeaderBytes} + qint64{s.rowBytes} * height))
        return Fail(s.fileName, s.file.Error(), error);
    const auto header = BmpHeader(width, height, s.rowBytes);
    if (!s.file.WriteAt(0, reinterpret_cast<const char*>(header.data()), header.size()))
        return Stop(error);
    return true;
}

bool PictureFileWriter::Stop(QString* error, const QString& reason)
{
    State& s = *state_;
    s.failure = s.file.WriteError().isEmpty() ? reason : s.file.WriteError();
    if (s.failure.isEmpty())
        s.failure = s.file.Device() ? s.file.Device()->errorString() : QString();
    s.file.Cancel();
    return Fail(s.fileName, s.failure, error);
}

// A BMP's rows are bottom-up: a band goes where its rows fall in the file,
// converted and written a megabyte or so at a time. A large band's chunks
// are converted a round at a time on several threads, then written in
// order, so only a few chunks are held at once.
bool PictureFileWriter::Write(const QImage& band, int top, int rows, QString* error)
{
    State& s = *state_;
    if (!s.failure.isEmpty())
        return Fail(s.fileName, s.failure, error);
    if (s.png) {
        bool outOfMemory = false;
        if (s.stream->Add(band, 0, rows, &outOfMemory))
            return true;
        return Stop(error, outOfMemory ? TooLargeReason(s.width, s.height, "encode") : QString());
    }
    const std::uint32_t rowBytes = s.rowBytes;
    constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
    const int rowsAChunk = static_cast<int>(std::clamp<std::size_t>(kChunkBytes / rowBytes, 1, std::max(rows, 1)));
    const std::size_t chunkBytes = std::size_t(rowsAChunk) * rowBytes;
    const int chunks = (rows + rowsAChunk - 1) / rowsAChunk;
    if (chunks == 0)
        return true;
    // A few threads keep up with the disk; each holds a chunk.
    constexpr int kMostThreads = 4;
    int threads = std::clamp(DefaultDrawThreads(), 1, std::min(chunks, kMostThreads));
    // Fewer chunks a round when the memory for many is not there.
    std::unique_ptr<unsigned char[]> buffer;
    while (!buffer) {
        buffer.reset(new (std::nothrow) unsigned char[chunkBytes * std::size_t(threads)]);
        if (!buffer && threads == 1)
            break;
        if (!buffer)
            threads /= 2;
    }
    if (!buffer)
        return Stop(error, TooLargeReason(s.width, s.height, "encode"));
    // The band's bottom row is the file's row `bottom`, counted from the file's bottom.
    const qint64 bottom = qint64{s.height} - top - rows;
    // A thread the system will not start leaves its chunks to the others.
    WorkerPool pool(threads);
    for (int round = 0; round < chunks; round += threads) {
        const int inRound = std::min(threads, chunks - round);
        pool.Run(static_cast<std::size_t>(inRound), [&](std::size_t k) {
            const int first = (round + static_cast<int>(k)) * rowsAChunk;
            ConvertRows(band, rows, first, std::min(rows, first + rowsAChunk), rowBytes,
                        buffer.get() + chunkBytes * k);
        });
        for (int k = 0; k < inRound; ++k) {
            const int first = (round + k) * rowsAChunk;
            const int inChunk = std::min(rows, first + rowsAChunk) - first;
            const qint64 offset = qint64{kBmpHeaderBytes} + (bottom + first) * qint64{rowBytes};
            // A failed write is kept by the file and ends the writing at once.
            if (!s.file.WriteAt(offset, reinterpret_cast<const char*>(buffer.get() + chunkBytes * std::size_t(k)),
                                std::size_t(inChunk) * rowBytes))
                return Stop(error);
        }
    }
    return true;
}

bool PictureFileWriter::Commit(QString* error)
{
    State& s = *state_;
    if (!s.failure.isEmpty())
        return Fail(s.fileName, s.failure, error);
    if (!s.file.Commit())
        return Fail(s.fileName, s.file.Error(), error);
    return true;
}

void PictureFileWriter::Cancel()
{
    state_->file.Cancel();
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

    if (!picture.isNull()) {
        PictureFileWriter writer(fileName);
        return writer.Open(picture.width(), picture.height(), picture.dotsPerMeterX(), picture.dotsPerMeterY(),
                           error)
            && writer.Write(picture, 0, picture.height(), error) && writer.Commit(error);
    }
    // An empty bitmap is refused by Qt's writer, with its own reason.
    AtomicFile file(FileNameBytes(fileName));
    if (!file.Open())
        return Fail(fileName, file.Error(), error);
    QString reason;
    if (!WriteWithQt(picture, *file.Device(), IsPngName(fileName) ? "png" : "bmp", reason)) {
        if (const QString kept = file.WriteError(); !kept.isEmpty())
            reason = kept;
        file.Cancel();
        return Fail(fileName, reason, error);
    }
    if (!file.Commit())
        return Fail(fileName, file.Error(), error);
    return true;
}

} // namespace tv

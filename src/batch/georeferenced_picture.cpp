/*
 * Turns a map picture, drawn already or not, into a GeoTIFF or KMZ with the help of a separate
 * reader program. SaveGeoreferencedPicture first refuses sources and sizes that cannot be placed,
 * then puts a request header, the CRS text and the title into one memory file. While the reader
 * job runs, the pixels go to it as packed RGB rows, and its answer comes back in a second memory
 * file. The answer's header, length and signature are checked before the target file is opened.
 * Refusals leave through `note`, failures to write the target through `writeError`.
 */
#include "batch/georeferenced_picture.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <QFileInfo>
#include <QIODevice>

#include "batch/world_file.h"
#include "map/geo_picture_wire.h"
#include "map/raster_process.h"
#include "platform/atomic_file.h"
#include "platform/file_names.h"

namespace tv {

const QString GeoPicturePosterNote =
    QStringLiteral("SAVE=name.tif and SAVE=name.kmz write single pictures or series, not posters.");

namespace {

// Owns one descriptor and closes it at the end of the scope, so every early return below releases
// the memory files. A negative value, as a failed memfd_create gives, is kept for the caller to
// test and is not closed. Copying is deleted because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

const char* TypeName(GeoPictureType type)
{
    return type == GeoPictureType::Kmz ? "KMZ" : "GeoTIFF";
}

// pwrite may take fewer bytes than asked, so the loop goes on from where it stopped and repeats a
// call a signal interrupted. A result of 0 counts as failure, or the loop could spin forever. Zero
// bytes succeed without a call, which covers an empty CRS text or title. The descriptor's own file
// position is not moved.
bool WriteAt(int fd, const void* data, std::size_t bytes, std::uint64_t offset)
{
    const auto* at = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::pwrite(fd, at, bytes, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        bytes -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

// Sends all bytes or returns false. MSG_NOSIGNAL turns a reader that has closed its end into an
// ordinary error here; without it SIGPIPE would by default end the whole process.
bool Send(int stream, const unsigned char* data, std::size_t bytes)
{
    while (bytes > 0) {
        const ssize_t n = ::send(stream, data, bytes, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        bytes -= std::size_t(n);
    }
    return true;
}

// Fills the whole buffer or returns false: pread gives 0 at the end of the file, so a file that is
// too short is a failure and not a partly filled buffer.
bool ReadAt(int fd, void* data, std::size_t bytes, std::uint64_t offset)
{
    auto* at = static_cast<char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::pread(fd, at, bytes, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        bytes -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

// Returns false in every case, so a caller can report and leave in one statement. A null `error`
// drops the text but not the failure.
bool FailWrite(const QString& fileName, const QString& reason, QString* error)
{
    if (error) {
        *error = QStringLiteral("Cannot create file \"%1\". %2")
                     .arg(ShownFileName(QFileInfo(fileName).absoluteFilePath()), reason);
    }
    return false;
}

bool FailNote(const QString& text, QString* note)
{
    if (note)
        *note = text;
    return false;
}

// Rows [first, first + rows) of an RGB32 picture as red, green, blue bytes.
void RgbRows(const QImage& band, int first, int rows, unsigned char* out)
{
    // Each row is fetched by its scan line, as an image's rows may be padded in memory; the output
    // is packed, so `out` needs width * 3 * rows bytes. The cast to QRgb holds only for 32-bit
    // formats, which is why other pictures are converted before they come here.
    const int width = band.width();
    for (int y = first; y < first + rows; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(band.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            *out++ = static_cast<unsigned char>(qRed(in[x]));
            *out++ = static_cast<unsigned char>(qGreen(in[x]));
            *out++ = static_cast<unsigned char>(qBlue(in[x]));
        }
    }
}

// The largest file an honest reader gives back for a picture of this many
// pixels: DEFLATE's stored blocks, PNG's filter bytes and an alpha channel
// where a KMZ's grid is warped (to at most a few times its pixels) stay
// well inside it.
std::uint64_t MostAnswerBytes(std::uint64_t pixels, GeoPictureType type)
{
    // The fixed 16 MiB keeps small pictures from being refused for what the container adds. For
    // 1,000,000 pixels the limit is 32,000,000 + 16,777,216 bytes for a KMZ and 3,300,000 +
    // 16,777,216 for a GeoTIFF.
    const std::uint64_t room = std::uint64_t{16} << 20;
    return type == GeoPictureType::Kmz ? pixels * 4 * 8 + room : pixels * 3 * 11 / 10 + room;
}

// `head` must hold four bytes. memcmp is needed because the TIFF signatures contain a zero byte,
// at which a string comparison would stop.
bool HasSignature(const unsigned char* head, GeoPictureType type)
{
    if (type == GeoPictureType::Kmz)
        return std::memcmp(head, "PK\x03\x04", 4) == 0;
    // Classic TIFF (42) or BigTIFF (43), either byte order.
    return std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0
        || std::memcmp(head, "II+\0", 4) == 0 || std::memcmp(head, "MM\0+", 4) == 0;
}

} // namespace

// Only the end of the name counts: "MAP.TIFF" is a GeoTiff, "map.tif.png" is None.
GeoPictureType GeoPictureTypeOf(const QString& fileName)
{
    if (fileName.endsWith(QStringLiteral(".tif"), Qt::CaseInsensitive)
        || fileName.endsWith(QStringLiteral(".tiff"), Qt::CaseInsensitive))
        return GeoPictureType::GeoTiff;
    if (fileName.endsWith(QStringLiteral(".kmz"), Qt::CaseInsensitive))
        return GeoPictureType::Kmz;
    return GeoPictureType::None;
}

// A GeoTIFF needs only the geotransform and may go without a CRS; a KMZ needs both. None yields an
// empty text, so a name of another kind is not refused here.
QString GeoPictureSourceProblem(const DataSource& source, GeoPictureType type)
{
    if (type == GeoPictureType::None)
        return {};
    if (!source.HasGeoTransform)
        return type == GeoPictureType::Kmz
                 ? QStringLiteral(": has no georeference; SAVE=name.kmz cannot place its picture.")
                 : QStringLiteral(": has no georeference; SAVE=name.tif cannot place its picture.");
    if (type == GeoPictureType::Kmz && source.CrsWkt.empty())
        return QStringLiteral(": has no CRS; SAVE=name.kmz cannot place its picture on the Earth.");
    return {};
}

bool SaveGeoreferencedPicture(const MapModel& model, const ViewSettings& view,
                              const QImage* picture, const QString& fileName, const QString& title,
                              QString* note, QString* writeError, const BandOverDrawing& drawOver,
                              int bandRows)
{
    const GeoPictureType type = GeoPictureTypeOf(fileName);
    const QString what = QLatin1String(TypeName(type));
    if (type == GeoPictureType::None)
        return FailNote(
            QStringLiteral(": %1 is no .tif or .kmz name.").arg(ShownFileName(fileName)), note);
    if (const QString problem = GeoPictureSourceProblem(model.Source, type); !problem.isEmpty())
        return FailNote(problem, note);
    const std::string program = RasterReaderProgram();
    if (program.empty())
        return FailNote(QStringLiteral(": a %1 is made by the raster reader program %2, which is "
                                       "not installed.")
                            .arg(what, QLatin1String(kRasterReaderName)),
                        note);

    // Declared outside the branch because `picture` may point to it until the last row has been
    // sent.
    QImage converted;
    if (picture && picture->format() != QImage::Format_RGB32) {
        converted = picture->convertToFormat(QImage::Format_RGB32);
        picture = &converted;
    }
    const QSize size = picture ? picture->size() : StreamedPictureSize(model, view);
    const PictureGrid grid = PictureGridOf(model, view);
    const std::int64_t width = size.width();
    const std::int64_t height = size.height();
    const std::int64_t s = grid.Scale;
    const std::int64_t gridRows = std::int64_t{grid.MaxRow} + 1;
    // The width must be exactly the grid's columns plus the margins, while the height may be
    // larger, the rest being the bar. A MaxColumn or MaxRow below 2 would leave no cell between
    // the margins. With MaxColumn 101 and Scale 4 the width must be 408. A Scale of 0 fails as
    // well, since no positive width equals 0.
    if (width <= 0 || height <= 0 || width != (std::int64_t{grid.MaxColumn} + 1) * s
        || height < gridRows * s || grid.MaxColumn < 2 || grid.MaxRow < 2)
        return FailNote(QStringLiteral(": its picture cannot be drawn."), note);

    GeoPictureRequest request;
    request.Kind = type == GeoPictureType::Kmz ? GeoPictureKind::Kmz : GeoPictureKind::GeoTiff;
    request.Width = std::uint32_t(width);
    request.Height = std::uint32_t(height);
    // The grid's cells lie inside a margin of one cell of the picture.
    request.GridLeft = std::uint32_t(s);
    request.GridTop = std::uint32_t(s);
    // With MaxColumn 101 and Scale 4 this is 400, the 408 pixels of the picture less 4 on either
    // side.
    request.GridWidth = std::uint32_t((std::int64_t{grid.MaxColumn} - 1) * s);
    request.GridHeight = std::uint32_t((std::int64_t{grid.MaxRow} - 1) * s);
    // The first row below the grid and its margins; it equals Height when the picture has no bar.
    request.BarTop = std::uint32_t(gridRows * s);
    const std::array<double, 6> placed =
        PictureGeoTransform(model.Source.GeoTransform, view.PixelScale, view.PixelReduction);
    std::copy(placed.begin(), placed.end(), request.GeoTransform);
    const std::string& wkt = model.Source.CrsWkt;
    // The length sent is that of the UTF-8 bytes, which can exceed the number of characters.
    const QByteArray titleText = title.toUtf8();
    request.WktBytes = wkt.size();
    request.TitleBytes = std::uint64_t(titleText.size());
    const std::size_t rowBytes = std::size_t(width) * 3;

    const QString tooLarge =
        QStringLiteral(": its picture of %1 x %2 pixels is too large to hand to GDAL for a %3.")
            .arg(width)
            .arg(height)
            .arg(what);
    // The request lies in the file as header, CRS text, title, without gaps; WktBytes and
    // TitleBytes in the header tell where each ends, so the offsets here must follow the same
    // order.
    const Fd requestFile(::memfd_create("tessaview-picture", MFD_CLOEXEC));
    if (requestFile.get() < 0 || !WriteAt(requestFile.get(), &request, sizeof request, 0)
        || !WriteAt(requestFile.get(), wkt.data(), wkt.size(), sizeof request)
        || !WriteAt(requestFile.get(), titleText.constData(), std::size_t(titleText.size()),
                    sizeof request + wkt.size()))
        return FailNote(tooLarge, note);

    // The rows go over a band at a time as the reader takes them; a picture
    // not drawn yet is drawn so, and never held whole on either side.
    if (bandRows <= 0)
        bandRows = int(std::clamp<std::int64_t>((std::int64_t{4} << 20) / (width * 4), 1,
                                                std::min<std::int64_t>(height, 4096)));
    // Needed only for a picture not drawn yet. With the default band, a width of 1024 gives 4 MiB
    // / 4096 bytes = 1024 rows, held between 1 and the smaller of the height and 4096.
    QImage band;
    if (!picture) {
        band = QImage(int(width), bandRows, QImage::Format_RGB32);
        if (band.isNull())
            return FailNote(tooLarge, note);
    }
    std::vector<unsigned char> rgb;
    try {
        rgb.resize(rowBytes * std::size_t(bandRows));
    } catch (const std::bad_alloc&) {
        return FailNote(tooLarge, note);
    }
    QString drawError;
    // Runs during RunReaderJob and returns nothing, so a failed drawing is passed on through
    // `drawError`. The last band may be shorter: a height of 2500 in bands of 1024 goes out as
    // 1024, 1024 and 452 rows.
    const auto feed = [&](int stream) {
        for (std::int64_t top = 0; top < height; top += bandRows) {
            const int rows = int(std::min<std::int64_t>(bandRows, height - top));
            if (picture) {
                RgbRows(*picture, int(top), rows, rgb.data());
            } else {
                // A failure always leaves `drawError` filled, because the check after the job
                // knows a failed drawing only by that text.
                if (!DrawMapPictureBand(model, view, band, int(top), &drawError)) {
                    if (drawError.isEmpty())
                        drawError = QStringLiteral("its picture cannot be drawn.");
                    return;
                }
                // Applies to bands drawn here only; a picture handed in is sent as it is.
                if (drawOver)
                    drawOver(band, int(top));
                RgbRows(band, 0, rows, rgb.data());
            }
            // A reader that stopped reading has its answer, or its end, told.
            if (!Send(stream, rgb.data(), rowBytes * std::size_t(rows)))
                return;
        }
    };

    const Fd answerFile(::memfd_create("tessaview-picture-answer", MFD_CLOEXEC));
    if (answerFile.get() < 0)
        return FailNote(tooLarge, note);
    // Only %1 is filled here; %2 stays open for the reason each later use supplies.
    const QString stopped = QStringLiteral(": GDAL stopped making its %1: %2").arg(what);
    const std::string ended =
        RunReaderJob(program, kGeoPictureMode, requestFile.get(), answerFile.get(), feed);
    // Looked at before `ended`, since a drawing that broke off starves the reader of rows and its
    // complaint would hide the cause.
    if (!drawError.isEmpty())
        return FailNote(QStringLiteral(": ") + drawError, note);
    if (!ended.empty())
        return FailNote(stopped.arg(QString::fromStdString(ended)), note);

    // The reader may have been subverted: its answer is looked at whole first.
    GeoPictureAnswer answer;
    struct stat info {};
    const QString noWholeFile = stopped.arg(QStringLiteral("it gave back no whole file"));
    // The file must be exactly as long as its header says. Should the sum wrap around, it would be
    // smaller than the header, which a file that just yielded a whole header cannot be.
    if (::fstat(answerFile.get(), &info) != 0
        || !ReadAt(answerFile.get(), &answer, sizeof answer, 0)
        || answer.Magic != GeoPictureAnswer::kMagic
        || std::uint64_t(info.st_size) != sizeof answer + answer.Bytes)
        return FailNote(noWholeFile, note);
    // Made is 1 when a picture follows and 0 when a reason follows; another value is refused. The
    // reason's length is limited before memory is taken for it.
    if (answer.Made != 1) {
        if (answer.Made != 0 || answer.Bytes > kGeoPictureMaxReasonBytes)
            return FailNote(noWholeFile, note);
        std::string reason(std::size_t(answer.Bytes), '\0');
        if (!ReadAt(answerFile.get(), reason.data(), reason.size(), sizeof answer))
            return FailNote(noWholeFile, note);
        // A note of one line, whatever the reader wrote.
        QString said = QString::fromUtf8(reason.data(), qsizetype(reason.size()));
        for (QChar& c : said)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                c = u' ';
        // Both texts go into one arg call, so a "%1" inside the reader's words is not taken for a
        // placeholder.
        return FailNote(QStringLiteral(": GDAL could not make its %1: %2.").arg(what, said), note);
    }
    unsigned char head[4] = {};
    if (answer.Bytes < sizeof head
        || answer.Bytes > MostAnswerBytes(std::uint64_t(width) * std::uint64_t(height), type)
        || !ReadAt(answerFile.get(), head, sizeof head, sizeof answer) || !HasSignature(head, type))
        return FailNote(noWholeFile, note);

    // Written as every picture is: whole or not at all, its room reserved first.
    AtomicFile file(FileNameBytes(fileName));
    if (!file.Open())
        return FailWrite(fileName, file.Error(), writeError);
    if (!file.Reserve(qint64(answer.Bytes)))
        return FailWrite(fileName, file.Error(), writeError);
    // Copied in pieces of 1 MiB so that a large answer is not held in memory again; 2.5 MiB take
    // three rounds, the last of half a piece.
    std::vector<char> piece(std::size_t{1} << 20);
    for (std::uint64_t at = 0; at < answer.Bytes; at += piece.size()) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(piece.size(), answer.Bytes - at));
        // Failing to read the answer is the reader's side, so it goes to `note`; a failed write
        // below goes to `writeError`. Both cancel the file first.
        if (!ReadAt(answerFile.get(), piece.data(), n, sizeof answer + at)) {
            file.Cancel();
            return FailNote(noWholeFile, note);
        }
        if (file.Device()->write(piece.data(), qint64(n)) != qint64(n)) {
            const QString reason = file.WriteError();
            file.Cancel();
            return FailWrite(fileName, reason.isEmpty() ? file.Device()->errorString() : reason,
                             writeError);
        }
    }
    if (!file.Commit())
        return FailWrite(fileName, file.Error(), writeError);
    return true;
}

} // namespace tv

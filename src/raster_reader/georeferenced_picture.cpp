/*
 * Turns a request read from one descriptor and a stream of RGB rows from another into a
 * georeferenced GeoTIFF or KMZ, and writes the result or a reason for failure to a third. The
 * request's header is checked before its sizes are used; after that the rows are consumed strictly
 * in order, a band of 256 at a time, because the stream is never rewound. GDAL builds its output
 * in named memory files whose owners remove them at the end of their scope. A dataset therefore
 * has to be closed before its file's bytes are taken, and the final file has to outlive the
 * writing of the answer. Failures below the entry point travel as a thrown reason and are turned
 * into an answer there.
 */
#include "raster_reader/georeferenced_picture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_frmts.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>

#include "map/geo_picture_wire.h"

namespace tv {
namespace {

// Keeps width and height well inside int, which GDAL takes, and a row at no more than 50,331,648
// bytes.
constexpr std::uint32_t kMostPixelsASide = 1u << 24;
// Limits the CRS text and the title separately, before memory is set aside for either.
constexpr std::uint64_t kMostTextBytes = std::uint64_t{1} << 20;
// GeoTIFF tiles, and the rows read from the request at a time.
constexpr int kTile = 256;

// Thrown by the two functions below and caught in MakeGeoreferencedPicture, which sends the reason
// back. Kmz also catches it on the way, to close its zip.
struct Failure {
    std::string reason;
};

[[noreturn]] void Fail(std::string reason)
{
    throw Failure{std::move(reason)};
}

// What failed, with GDAL's own words for it where it gave some.
[[noreturn]] void FailWithGdal(const std::string& what)
{
    // GDAL keeps the last error until it is reset, so callers clear it before a step whose message
    // they want to quote.
    const char* said = CPLGetLastErrorMsg();
    if (said == nullptr || *said == '\0')
        Fail(what);
    // GDAL may quote a whole CRS; its start says what went wrong, and a
    // note is cut at 255 characters.
    constexpr std::size_t kMost = 100;
    std::string words = said;
    if (words.size() > kMost) {
        // Steps back over UTF-8 continuation bytes so that no character is split. If byte 100
        // continues a character that began at byte 99, the cut falls at 99 and the whole character
        // goes.
        std::size_t cut = kMost;
        while (cut > 0 && (static_cast<unsigned char>(words[cut]) & 0xC0) == 0x80)
            --cut;
        words = words.substr(0, cut) + "...";
    }
    Fail(what + " (GDAL: " + words + ")");
}

// Reads exactly `bytes` bytes or returns false; reaching the end of the file early counts as
// failure. The offset is explicit, so the descriptor's own position neither matters nor moves.
// Zero bytes succeed without a read, which lets an empty CRS or title through.
bool ReadAt(int fd, void* data, std::size_t bytes, std::uint64_t offset)
{
    auto* at = static_cast<char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::pread(fd, at, bytes, off_t(offset));
        if (n <= 0)
            return false;
        at += n;
        bytes -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

// The writing counterpart of ReadAt: a short write is continued from where it stopped, and the
// descriptor's position is left alone.
bool WriteAt(int fd, const void* data, std::size_t bytes, std::uint64_t offset)
{
    const auto* at = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::pwrite(fd, at, bytes, off_t(offset));
        if (n <= 0)
            return false;
        at += n;
        bytes -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

// The checked header with its two texts, and the descriptor the rows come from. The descriptor is
// borrowed and not closed here.
struct Request {
    GeoPictureRequest header;
    std::string wkt;
    std::string title;
    int rowsFd = -1;

    // Rows are packed without padding: a width of 1000 gives 3000 bytes. Widening before the
    // multiplication keeps it out of 32-bit arithmetic.
    std::size_t RowBytes() const { return std::size_t{header.Width} * 3; }

    // The next `rows` rows of the picture, as RGB bytes.
    void NextRows(int rows, unsigned char* out) const
    {
        std::size_t bytes = RowBytes() * std::size_t(rows);
        while (bytes > 0) {
            // Advances the stream even though the method is const, so each row can be had once. A
            // read may return less than was asked for, hence the loop.
            const ssize_t n = ::read(rowsFd, out, bytes);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means the stream ended before the promised rows came, which is as fatal as an
            // error.
            if (n <= 0)
                Fail("the picture's rows could not be read");
            out += n;
            bytes -= std::size_t(n);
        }
    }
};

// Expects the header at offset 0, the CRS text straight after it and the title straight after
// that. The header is read as raw bytes, so both sides must agree on the struct's layout.
Request ReadRequest(int fd, int rowsFd)
{
    Request request;
    request.rowsFd = rowsFd;
    GeoPictureRequest& h = request.header;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !ReadAt(fd, &h, sizeof h, 0)
        || h.Magic != GeoPictureRequest::kMagic)
        Fail("no request was given");
    // Order matters: both text lengths are limited before they are added up and compared with the
    // file's size. The grid's far edges are summed in 64 bits and may touch the picture's edge:
    // left 10 and width 90 fit a width of 100.
    const bool sizes = h.Width > 0 && h.Height > 0 && h.Width <= kMostPixelsASide
                    && h.Height <= kMostPixelsASide && h.GridWidth > 0 && h.GridHeight > 0
                    && h.GridLeft + std::uint64_t{h.GridWidth} <= h.Width
                    && h.GridTop + std::uint64_t{h.GridHeight} <= h.Height && h.BarTop <= h.Height
                    && h.WktBytes <= kMostTextBytes && h.TitleBytes <= kMostTextBytes
                    && std::uint64_t(info.st_size) >= sizeof h + h.WktBytes + h.TitleBytes;
    if (!sizes || (h.Kind != GeoPictureKind::GeoTiff && h.Kind != GeoPictureKind::Kmz))
        Fail("the request is not whole");
    request.wkt.resize(std::size_t(h.WktBytes));
    request.title.resize(std::size_t(h.TitleBytes));
    if (!ReadAt(fd, request.wkt.data(), request.wkt.size(), sizeof h)
        || !ReadAt(fd, request.title.data(), request.title.size(), sizeof h + h.WktBytes))
        Fail("the request is not whole");
    return request;
}

// Traditional order puts longitude before latitude, matching a geotransform whose first axis is x,
// whatever order the CRS itself declares.
OGRSpatialReference CrsOf(const std::string& wkt)
{
    OGRSpatialReference crs;
    crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (crs.importFromWkt(wkt.c_str()) != OGRERR_NONE)
        Fail("its CRS cannot be read");
    return crs;
}

// GDALClose also writes out what is still pending, so letting go of a Dataset is what completes
// its file.
struct DatasetClose {
    void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetClose>;

// A memory file of GDAL's, taken away when done with.
class MemoryFile {
public:
    // Holds a name without creating anything; GDAL makes the file later under that name.
    explicit MemoryFile(std::string name) : name_(std::move(name)) {}
    ~MemoryFile() { VSIUnlink(name_.c_str()); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    const char* Name() const { return name_.c_str(); }
    std::string Bytes() const
    {
        vsi_l_offset size = 0;
        // FALSE leaves the buffer with the memory file, which frees it when unlinked. That is why
        // a copy is returned.
        const GByte* data = VSIGetMemFileBuffer(name_.c_str(), &size, FALSE);
        if (data == nullptr)
            Fail("GDAL made no file");
        return std::string(reinterpret_cast<const char*>(data), std::size_t(size));
    }

private:
    std::string name_;
};

// `rows` rows of RGB bytes, `rowBytes` apart, as the dataset's rows from `top`.
void WriteBand(GDALDataset& dataset, int top, int rows, int width, unsigned char* data,
               std::size_t rowBytes)
{
    // Pixels lie 3 bytes apart and the bands 1 byte apart. The row step is separate from `width`,
    // so a narrow part can be written straight out of full-width rows.
    if (dataset.RasterIO(GF_Write, 0, top, width, rows, data, width, rows, GDT_Byte, 3, nullptr, 3,
                         GSpacing(rowBytes), 1, nullptr)
        != CE_None)
        FailWithGdal("the picture could not be written");
}

// Writes the whole picture, bar included. A missing CRS is accepted here, unlike in Kmz.
void GeoTiff(const Request& request, const MemoryFile& file)
{
    const GeoPictureRequest& h = request.header;
    const int width = int(h.Width);
    const int height = int(h.Height);
    GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (gtiff == nullptr)
        Fail("GDAL has no GeoTIFF driver");
    // The block sizes have to agree with kTile: each band of rows then fills whole tiles, and no
    // compressed tile has to be reopened for later rows.
    const char* options[] = {
        "TILED=YES",       "BLOCKXSIZE=256",   "BLOCKYSIZE=256",   "COMPRESS=DEFLATE",
        "PHOTOMETRIC=RGB", "INTERLEAVE=PIXEL", "BIGTIFF=IF_SAFER", nullptr};
    {
        // The inner scope closes the dataset before the function returns, so the caller finds a
        // finished file in memory.
        Dataset out(
            gtiff->Create(file.Name(), width, height, 3, GDT_Byte, const_cast<char**>(options)));
        if (!out)
            FailWithGdal("GDAL could not make the GeoTIFF");
        double transform[6];
        std::copy(std::begin(h.GeoTransform), std::end(h.GeoTransform), transform);
        if (out->SetGeoTransform(transform) != CE_None)
            FailWithGdal("GDAL could not place the GeoTIFF");
        if (!request.wkt.empty()) {
            const OGRSpatialReference crs = CrsOf(request.wkt);
            if (out->SetSpatialRef(&crs) != CE_None)
                FailWithGdal("GDAL could not give the GeoTIFF its CRS");
        }
        // A band of tile rows at a time: the whole picture is never here.
        std::vector<unsigned char> rows(request.RowBytes() * kTile);
        for (int top = 0; top < height; top += kTile) {
            const int count = std::min(kTile, height - top);
            request.NextRows(count, rows.data());
            WriteBand(*out, top, count, width, rows.data(), request.RowBytes());
        }
        // Errors of deferred writes surface at the flush. Clearing the old state first means that
        // a failure seen afterwards belongs to this flush.
        CPLErrorReset();
        out->FlushCache(true);
        if (CPLGetLastErrorType() == CE_Failure)
            FailWithGdal("the GeoTIFF could not be written");
    }
}

// An RGB dataset in memory.
Dataset InMemory(int width, int height)
{
    GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
    if (memory == nullptr)
        Fail("GDAL has no memory driver");
    Dataset part(memory->Create("", width, height, 3, GDT_Byte, nullptr));
    if (!part)
        FailWithGdal("no room for the picture");
    return part;
}

// Where a part of the picture lies in it.
struct Part {
    GDALDataset* dataset;
    int left, top, width, height;
};

// Reads the picture's rows in order, each part taking the rows and columns it covers.
void ReadParts(const Request& request, std::initializer_list<Part> parts)
{
    // Takes the stream to its last row, including rows that no part covers.
    const int height = int(request.header.Height);
    std::vector<unsigned char> rows(request.RowBytes() * kTile);
    for (int top = 0; top < height; top += kTile) {
        const int count = std::min(kTile, height - top);
        request.NextRows(count, rows.data());
        for (const Part& part : parts) {
            // The overlap of this band with the part, in picture rows. For a part with top 100 and
            // height 300, the band at 0 gives rows 100 to 256, stored from the part's row 0. The
            // band at 256 gives rows 256 to 400, stored from its row 156.
            const int first = std::max(top, part.top);
            const int last = std::min(top + count, part.top + part.height);
            if (first >= last)
                continue;
            WriteBand(*part.dataset, first - part.top, last - first, part.width,
                      rows.data() + std::size_t(first - top) * request.RowBytes()
                          + std::size_t(part.left) * 3,
                      request.RowBytes());
        }
    }
}

// Encodes through a temporary memory file, which is gone on return, so the same name can be used
// again.
std::string Png(GDALDataset& source, const std::string& name)
{
    GDALDriver* png = GetGDALDriverManager()->GetDriverByName("PNG");
    if (png == nullptr)
        Fail("GDAL has no PNG driver");
    const MemoryFile file(name);
    {
        CPLErrorReset();
        // Closed at the end of this scope, before Bytes reads the file.
        Dataset out(png->CreateCopy(file.Name(), &source, FALSE, nullptr, nullptr, nullptr));
        if (!out || CPLGetLastErrorType() == CE_Failure)
            FailWithGdal("GDAL could not make a PNG of the picture");
    }
    return file.Bytes();
}

// Exactly: the shortest text that reads back as the same double.
std::string NumberText(double value)
{
    // Ample for the shortest form of a double. to_chars ignores the locale, so the decimal
    // separator is a point, as KML needs.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

// Works byte by byte. The unsigned comparison lets UTF-8 bytes from 0x80 up pass, where a signed
// char would be negative and be dropped. Line breaks are dropped too.
std::string XmlText(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            // Control characters have no place in XML 1.0.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
                escaped += c;
        }
    }
    return escaped;
}

struct LatLonBox {
    double north, south, east, west;
};

// The two picture names must match the entries that Kmz puts in the zip.
std::string Kml(const std::string& title, const LatLonBox& box)
{
    const std::string name = XmlText(title);
    std::string kml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
                      "<Document>\n";
    kml += "  <name>" + name + "</name>\n";
    kml += "  <GroundOverlay>\n";
    kml += "    <name>" + name + "</name>\n";
    kml += "    <Icon><href>grid.png</href></Icon>\n";
    kml += "    <LatLonBox>\n";
    kml += "      <north>" + NumberText(box.north) + "</north>\n";
    kml += "      <south>" + NumberText(box.south) + "</south>\n";
    kml += "      <east>" + NumberText(box.east) + "</east>\n";
    kml += "      <west>" + NumberText(box.west) + "</west>\n";
    kml += "    </LatLonBox>\n";
    kml += "  </GroundOverlay>\n";
    // The colour bar at its own size, in the lower left corner of the view.
    kml += "  <ScreenOverlay>\n"
           "    <name>Colour bar</name>\n"
           "    <Icon><href>bar.png</href></Icon>\n"
           "    <overlayXY x=\"0\" y=\"0\" xunits=\"fraction\" yunits=\"fraction\"/>\n"
           "    <screenXY x=\"0.02\" y=\"0.05\" xunits=\"fraction\" yunits=\"fraction\"/>\n"
           "    <size x=\"0\" y=\"0\" xunits=\"pixels\" yunits=\"pixels\"/>\n"
           "  </ScreenOverlay>\n"
           "</Document>\n"
           "</kml>\n";
    return kml;
}

void AddToZip(void* zip, const char* name, const std::string& bytes)
{
    if (CPLCreateFileInZip(zip, name, nullptr) != CE_None)
        FailWithGdal("the KMZ could not be made");
    // The zip call takes its length as an int, so larger data goes in pieces: 2.5 GiB is written
    // as 1, 1 and 0.5 GiB.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, bytes.size() - at);
        if (CPLWriteFileInZip(zip, bytes.data() + at, int(n)) != CE_None)
            FailWithGdal("the KMZ could not be made");
    }
    if (CPLCloseFileInZip(zip) != CE_None)
        FailWithGdal("the KMZ could not be made");
}

// A geographic CRS on WGS 84 with north up and no rotation is a LatLonBox
// as it is; anything else is warped to WGS 84.
bool PlacedAsItIs(const OGRSpatialReference& crs, const double* g)
{
    OGRSpatialReference wgs84;
    wgs84.SetWellKnownGeogCS("WGS84");
    // The two CRSs were set up with different axis mappings, and may declare their axes in
    // different orders. Neither difference moves the picture, so both are left out of the
    // comparison.
    const char* same[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES",
                          "CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS", nullptr};
    return crs.IsGeographic() && crs.IsSame(&wgs84, same) && g[2] == 0.0 && g[4] == 0.0
        && g[1] > 0.0 && g[5] < 0.0;
}

// Splits the picture into grid and colour bar, places the grid in longitude and latitude, and
// packs both PNGs with a KML. Large datasets are released as soon as they have been encoded, to
// keep the peak of memory down.
void Kmz(const Request& request, const MemoryFile& file)
{
    const GeoPictureRequest& h = request.header;
    if (request.wkt.empty())
        Fail("it has no CRS");
    const OGRSpatialReference crs = CrsOf(request.wkt);
    const double* p = h.GeoTransform;
    // Moves the origin from the picture's corner to the grid's; the pixel size stays. With origin
    // 10, 50, pixels of 0.5 and -0.5, and the grid 4 columns in and 2 rows down, the new origin is
    // 12, 49.
    double g[6] = {p[0] + h.GridLeft * p[1] + h.GridTop * p[2], p[1], p[2],
                   p[3] + h.GridLeft * p[4] + h.GridTop * p[5], p[4], p[5]};
    // The grid and the bar are all of the picture that is kept.
    Dataset grid = InMemory(int(h.GridWidth), int(h.GridHeight));
    Dataset bar = InMemory(int(h.Width), int(h.Height - h.BarTop));
    ReadParts(request,
              {{grid.get(), int(h.GridLeft), int(h.GridTop), int(h.GridWidth), int(h.GridHeight)},
               {bar.get(), 0, int(h.BarTop), int(h.Width), int(h.Height - h.BarTop)}});
    grid->SetGeoTransform(g);
    grid->SetSpatialRef(&crs);

    LatLonBox box{};
    std::string gridPng;
    if (PlacedAsItIs(crs, g)) {
        // In the order north, south, east, west. Continuing the numbers above, a grid of 20 by 10
        // pixels gives 49, 44, 22 and 12.
        box = {g[3], g[3] + h.GridHeight * g[5], g[0] + h.GridWidth * g[1], g[0]};
        gridPng = Png(*grid, "/vsimem/tessaview-grid.png");
    } else {
        // Nearest neighbour, so the warped grid holds only the picture's
        // colours; what lies outside the grid is transparent.
        const char* arguments[] = {"-of", "MEM",  "-t_srs",    "EPSG:4326",
                                   "-r",  "near", "-dstalpha", nullptr};
        GDALWarpAppOptions* options = GDALWarpAppOptionsNew(const_cast<char**>(arguments), nullptr);
        GDALDatasetH source = GDALDataset::ToHandle(grid.get());
        CPLErrorReset();
        Dataset warped(
            GDALDataset::FromHandle(GDALWarp("", nullptr, 1, &source, options, nullptr)));
        // Freed before the result is looked at, so the failing path releases them too.
        GDALWarpAppOptionsFree(options);
        if (!warped)
            FailWithGdal("its grid could not be warped to WGS 84");
        double w[6];
        // A LatLonBox is built from edges alone, so a result with rotation terms cannot be
        // expressed by it.
        if (warped->GetGeoTransform(w) != CE_None || w[2] != 0.0 || w[4] != 0.0)
            Fail("its CRS cannot be warped to WGS 84");
        box = {w[3], w[3] + warped->GetRasterYSize() * w[5], w[0] + warped->GetRasterXSize() * w[1],
               w[0]};
        // The warped copy stands on its own, so the source can go before the PNG is made.
        grid.reset();
        gridPng = Png(*warped, "/vsimem/tessaview-grid.png");
    }
    grid.reset();
    // A globe takes longitudes from -180 to 180: a grid of 0 to 360 degrees
    // lying wholly east of 180 is the same place a turn to the west.
    if (box.west >= 180.0) {
        // A box from 190 to 200 becomes -170 to -160. One from 170 to 190 crosses 180 and stays as
        // it is.
        box.west -= 360.0;
        box.east -= 360.0;
    } else if (box.east <= -180.0) {
        box.west += 360.0;
        box.east += 360.0;
    }
    const std::string barPng = Png(*bar, "/vsimem/tessaview-bar.png");
    bar.reset();

    void* zip = CPLCreateZip(file.Name(), nullptr);
    if (zip == nullptr)
        FailWithGdal("the KMZ could not be made");
    // A KMZ's first entry is its KML.
    try {
        AddToZip(zip, "doc.kml", Kml(request.title, box));
        AddToZip(zip, "grid.png", gridPng);
        AddToZip(zip, "bar.png", barPng);
    } catch (const Failure&) {
        // Releases the zip handle before the failure goes on to the caller, which then removes the
        // memory file.
        CPLCloseZip(zip);
        throw;
    }
    // Closing writes the zip's directory, without which the archive cannot be opened, so its
    // result counts as well.
    if (CPLCloseZip(zip) != CE_None)
        FailWithGdal("the KMZ could not be made");
}

// Empties the file, then writes the header and, right behind it, the picture or the reason. The
// result says whether the answer was delivered, not whether a picture was made: a reason written
// in full also returns true.
bool Answer(int fd, bool made, const void* data, std::size_t bytes)
{
    GeoPictureAnswer answer;
    answer.Made = made ? 1 : 0;
    answer.Bytes = bytes;
    return ::ftruncate(fd, 0) == 0 && WriteAt(fd, &answer, sizeof answer, 0)
        && WriteAt(fd, data, bytes, sizeof answer);
}

} // namespace

bool MakeGeoreferencedPicture(int requestFd, int rowsFd, int answerFd)
{
    // Only what is made here is registered: no file of anyone's is read.
    GDALRegister_GTiff();
    GDALRegister_PNG();
    GDALRegister_MEM();
    // Keeps GDAL from writing side files with metadata next to its output.
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    // A cache size that is already configured wins; otherwise GDAL reads this small number as
    // megabytes.
    if (CPLGetConfigOption("GDAL_CACHEMAX", nullptr) == nullptr)
        CPLSetConfigOption("GDAL_CACHEMAX", "64");
    // Nothing is printed, but GDAL still records the message that FailWithGdal quotes.
    CPLSetErrorHandler(CPLQuietErrorHandler);
    try {
        const Request request = ReadRequest(requestFd, rowsFd);
        // Lives in this scope because the answer is written from its buffer. The names are fixed,
        // so calls within one process must not overlap.
        const MemoryFile file(request.header.Kind == GeoPictureKind::GeoTiff
                                  ? "/vsimem/tessaview-picture.tif"
                                  : "/vsimem/tessaview-picture.kmz");
        if (request.header.Kind == GeoPictureKind::GeoTiff)
            GeoTiff(request, file);
        else
            Kmz(request, file);
        // Handed back from where GDAL made it, never copied here.
        vsi_l_offset size = 0;
        const GByte* data = VSIGetMemFileBuffer(file.Name(), &size, FALSE);
        if (data == nullptr)
            Fail("GDAL made no file");
        return Answer(answerFd, true, data, std::size_t(size));
    } catch (const Failure& failure) {
        // Cut to the limit agreed for the wire format before it is sent.
        const std::string reason = failure.reason.substr(0, kGeoPictureMaxReasonBytes);
        return Answer(answerFd, false, reason.data(), reason.size());
    }
}

} // namespace tv

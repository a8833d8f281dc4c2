#include "map/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "map/raster_process.h"
#include "map/raster_reader.h"

namespace tv {
namespace {

// Enough of a file to hold its header line; a header longer than this is
// no header a person wrote.
constexpr std::size_t kFirstLineBytes = 4096;

// The cast keeps bytes above 127 from turning negative and passing as blanks; a carriage return,
// 13, does pass.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

bool IsInteger(std::string_view token)
{
    // One sign may lead, so "-12" passes, while a lone "-" fails the empty test below and "1.5"
    // fails at its point.
    if (!token.empty() && (token.front() == '+' || token.front() == '-'))
        token.remove_prefix(1);
    if (token.empty())
        return false;
    for (const char c : token)
        if (c < '0' || c > '9')
            return false;
    return true;
}

enum class FirstLine { Header, Other, NotRegular };

// Looks at a regular file's first line only; FIFOs and devices are left
// whole to the map data reader, which reads them as streams.
FirstLine LookAtFirstLine(const std::string& path)
{
    // Asked by name, not by opening: a FIFO opened and closed here would
    // meet its writer and leave it a broken pipe, and the reading after
    // would wait for a writer that never comes.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return FirstLine::NotRegular;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return FirstLine::NotRegular;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return FirstLine::NotRegular;
    }
    std::array<char, kFirstLineBytes> buffer{};
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    std::string_view text(buffer.data(), got);
    const std::size_t end = text.find('\n');
    if (end != std::string_view::npos)
        text = text.substr(0, end);
    return ReadsAsMapDataHeader(text) ? FirstLine::Header : FirstLine::Other;
}

std::string_view FileNamePart(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// NETCDF:"data/run.nc":tas is shown as NETCDF:"run.nc":tas.
std::string ShownName(const std::string& path)
{
    const std::size_t open = path.find('"');
    // Without an opening quote this stays npos; searching from npos + 1 would wrap to 0 and start
    // over.
    const std::size_t close = open == std::string::npos ? open : path.find('"', open + 1);
    if (IsSubdatasetName(path) && close != std::string::npos)
        return path.substr(0, open + 1) + std::string(FileNamePart(path.substr(open + 1, close - open - 1))) +
               path.substr(close);
    return std::string(FileNamePart(path));
}

DataFileRead FromRaster(RasterReadResult raster)
{
    DataFileRead data;
    data.read.status = raster.status == RasterReadStatus::Ok ? MapReadStatus::Ok : MapReadStatus::Malformed;
    data.read.model = std::move(raster.model);
    data.read.error = std::move(raster.error);
    data.note = std::move(raster.note);
    return data;
}

bool IsThereButNotRegular(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// Our own reader, and the model saying so.
MapReadResult ReadAsMapData(const std::string& path, const MapReadOptions& options)
{
    MapReadResult read = ReadMapData(path, options);
    if (read.status == MapReadStatus::Ok)
        read.model.Source.Reader = "map data file";
    return read;
}

} // namespace

bool ReadsAsMapDataHeader(std::string_view firstLine)
{
    int integers = 0;
    std::size_t i = 0;
    while (integers < 4) {
        while (i < firstLine.size() && IsBlank(firstLine[i]))
            ++i;
        const std::size_t start = i;
        while (i < firstLine.size() && !IsBlank(firstLine[i]))
            ++i;
        // Running out of tokens fails like a wrong one: "10 20 1 4 x" is a header, its rest
        // unread, but "10 20 1.5 4" and "10 20" are not.
        if (start == i || !IsInteger(firstLine.substr(start, i - start)))
            return false;
        ++integers;
    }
    return true;
}

std::string ShownDataName(const std::string& path)
{
    return ShownName(path);
}

bool GoesToRasterReader(const std::string& path)
{
    if (IsNonLocalName(path))
        return false;
    if (IsSubdatasetName(path))
        return !IsThereButNotRegular(RasterFileOf(path));
    return LookAtFirstLine(path) == FirstLine::Other;
}

bool RasterFilesSupported()
{
    return !RasterReaderProgram().empty();
}

std::string RasterFilePatternList()
{
    return RasterFilesSupported() ? RasterFilePatterns() : std::string();
}

void PrepareToReadDataFile(const std::string& path)
{
    const bool raster = IsSubdatasetName(path) ? !IsThereButNotRegular(RasterFileOf(path))
                                               : LookAtFirstLine(path) == FirstLine::Other;
    if (raster)
        StartRasterReaderEarly(RasterReaderProgram());
}

DataFileRead ReadDataFile(const std::string& path)
{
    return ReadDataFile(path, MapReadOptions());
}

DataFileRead ReadDataFile(const std::string& path, const MapReadOptions& options)
{
    DataFileRead data;
    const FirstLine first = LookAtFirstLine(path);
    if (first == FirstLine::NotRegular && !IsSubdatasetName(path) && !IsNonLocalName(path)) {
        data.read = ReadAsMapData(path, options);
        return data;
    }
    if (first == FirstLine::Header) {
        data.read = ReadAsMapData(path, options);
        return data;
    }
    // Without the raster reader every file is a map data file, or not one.
    const std::string reader = RasterReaderProgram();
    if (reader.empty()) {
        data.read = ReadAsMapData(path, options);
        return data;
    }
    const std::string shown = ShownName(path);
    // A FIFO or a device named as a netCDF variable's file would hold the
    // reader until its time ran out.
    if (IsSubdatasetName(path) && IsThereButNotRegular(RasterFileOf(path))) {
        data.read.status = MapReadStatus::Malformed;
        data.read.error = shown + ": " + RasterFileOf(path) + " is not a regular file";
        return data;
    }
    // Whether the raster fits the window's budget is asked of a session of
    // its own, beside the whole read, so a raster that fits loses no time;
    // one that does not stops the whole read and is read a window at a time.
    struct Judge {
        std::shared_ptr<GridSource> tiled;
        std::atomic<bool> stop{false};
        std::atomic<bool> wholeDone{false};
        std::mutex lock;
    };
    const auto judge = std::make_shared<Judge>();
    std::thread judging;
    std::thread watching;
    if (options.tiledAboveBytes > 0) {
        judging = std::thread([judge, path, shown, options] {
            std::shared_ptr<GridSource> grid = OpenGridSource(path, shown);
            if (grid) {
                const GridInfo& info = grid->Info();
                if (WholeGridBytes(info.Columns, info.Rows,
                                   std::min(info.Bands, options.rasterBands),
                                   options.tiledPixelScale)
                    > options.tiledAboveBytes) {
                    const std::lock_guard<std::mutex> hold(judge->lock);
                    judge->tiled = std::move(grid);
                    judge->stop = true;
                }
            }
        });
        // The user's Cancel stops the whole read at once, even while the
        // session is still being opened (a file GDAL is slow to open).
        if (options.cancel != nullptr)
            watching = std::thread([judge, cancel = options.cancel] {
                while (!judge->wholeDone && !judge->stop) {
                    if (*cancel)
                        judge->stop = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            });
    }
    RasterReadResult raster =
        ReadRasterInReader(reader, path, shown, options.rasterBands,
                           judging.joinable() ? &judge->stop : options.cancel);
    judge->wholeDone = true;
    if (watching.joinable())
        watching.join();
    const bool cancelled = options.cancel != nullptr && *options.cancel;
    if (judging.joinable()) {
        // A whole read that fits is taken at once; the session, when it
        // comes, is dropped. So it is when the user cancelled: the read
        // ends now, and the session's reader with its own thread.
        const MapModel& whole = raster.model;
        if (cancelled
            || (raster.status == RasterReadStatus::Ok
                && WholeGridBytes(std::int64_t{whole.MaxColumn} - 1, std::int64_t{whole.MaxRow} - 1,
                                  whole.VarCount, options.tiledPixelScale)
                       <= options.tiledAboveBytes
                && !judge->stop)) {
            judging.detach();
        } else {
            judging.join();
        }
    }
    if (std::shared_ptr<GridSource> tiled = [&] {
            const std::lock_guard<std::mutex> hold(judge->lock);
            return cancelled ? nullptr : judge->tiled;
        }()) {
        data.read.status = MapReadStatus::Ok;
        data.read.model = ModelShellOf(tiled->Info(), options.rasterBands);
        data.note = tiled->Info().Note;
        data.tiled = std::move(tiled);
        return data;
    }
    if (raster.status != RasterReadStatus::NotRaster)
        return FromRaster(std::move(raster));
    // A map data file whose header runs over two lines is still one.
    // So is a missing file, which is no error of either kind.
    MapReadResult map = ReadAsMapData(path, options);
    if (map.status != MapReadStatus::Malformed) {
        data.read = std::move(map);
        return data;
    }
    std::string why = map.error;
    if (why.compare(0, shown.size(), shown) == 0) {
        why.erase(0, shown.size());
        if (why.compare(0, 2, ", ") == 0 || why.compare(0, 2, ": ") == 0)
            why.erase(0, 2);
    }
    data.read.status = MapReadStatus::Malformed;
    data.read.error = shown + " is not a map data file (" + why + ") nor a raster file GDAL can read: " +
                      raster.error;
    return data;
}

} // namespace tv

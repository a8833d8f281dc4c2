/*
 * Runs one raster file's session over a socket: it opens the file, describes it once, then answers
 * requests until the other end closes. RunRasterSession checks its arguments, enters the sandbox
 * and only then looks at the file; its first reply is either the description or the reason for
 * refusing, and a refusal ends the run. Serve then takes fixed-size requests one at a time and
 * answers each with a header, holding status and byte count, and that many bytes. Requests are
 * judged against the same Info that was sent out, so Describe must have run before Serve.
 */
#include "raster_reader/session.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <gdal_priv.h>

#include "map/map_reader.h"
#include "map/raster_bands.h"
#include "map/raster_session_wire.h"
#include "raster_reader/open_checks.h"
#include "raster_reader/sandbox.h"

namespace tv {
namespace {

using namespace raster;

constexpr int kChannelFd = 3;
// GDAL's block cache: a row of a wide file's blocks and more, as a band of
// rows read after another needs the blocks the last one ended in.
constexpr std::int64_t kCacheBytes = std::int64_t{64} << 20;
// The largest window a request may ask for, in cells.
constexpr std::uint64_t kMostWindowCells = std::uint64_t{1} << 28;

bool Number(const char* text, std::uint64_t& value)
{
    char* end = nullptr;
    // Cleared first because strtoull reports overflow through errno. The end pointer catches the
    // rest: "12" passes, while "" (nothing consumed) and "12x" (something left over) fail.
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

bool WriteAll(const void* data, std::size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed channel into a failed send, so callers get false and pick
        // the exit status; otherwise SIGPIPE would end the process here. A send may also take
        // fewer bytes than offered, hence the loop.
        const ssize_t n = ::send(kChannelFd, at, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= std::size_t(n);
    }
    return true;
}

// False at the channel's end: the program is done with the file.
bool ReadAll(void* data, std::size_t size)
{
    char* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(kChannelFd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the other end has closed. A request cut off partway counts as the end as
        // well.
        if (n <= 0)
            return false;
        at += n;
        size -= std::size_t(n);
    }
    return true;
}

bool Reply(session::Status status, const void* data, std::size_t size)
{
    session::ReplyHeader header;
    header.status = std::uint32_t(status);
    // Sent ahead of the bytes so the receiver knows where this reply stops; with size 0 the header
    // is the whole reply.
    header.bytes = size;
    return WriteAll(&header, sizeof header) && WriteAll(data, size);
}

bool ReplyText(session::Status status, const std::string& text)
{
    return Reply(status, text.data(), text.size());
}

struct Opened {
    OpenedRaster raster;
    session::Info info;
};

void Describe(Opened& opened, std::string_view displayName)
{
    const OpenedRaster& r = opened.raster;
    session::Info& info = opened.info;
    info.columns = r.grid.columns;
    info.rows = r.grid.rows;
    info.bands = int(r.bands.size());
    if (info.columns < 1 || info.columns > kMaxGridSide || info.rows < 1
        || info.rows > kMaxGridSide)
        CheckSize(info.columns, info.rows, 1, displayName); // says which
    const std::vector<std::string> names = ItemNames(r.bands);
    // Entry 0 is left empty so that names are indexed by band number, which starts at 1: the first
    // band's name is names[1].
    info.names.assign(1, std::string());
    info.names.insert(info.names.end(), names.begin(), names.end());
    FillSourceOf(info.source, r, r.bands);
    // Block size and overviews are taken from the first band alone and stand for the whole file,
    // so there must be at least one band here.
    GDALRasterBand& first = *r.bands.front().band;
    int bx = 1, by = 1;
    first.GetBlockSize(&bx, &by);
    info.blockColumns = std::max(bx, 1);
    info.blockRows = std::max(by, 1);
    // Keeps at most 64 overviews, passing over null or empty ones and those larger than the full
    // grid on either side.
    for (int o = 0; o < first.GetOverviewCount() && info.overviews.size() < 64; ++o)
        if (GDALRasterBand* overview = first.GetOverview(o))
            if (overview->GetXSize() >= 1 && overview->GetYSize() >= 1
                && overview->GetXSize() <= info.columns && overview->GetYSize() <= info.rows)
                info.overviews.emplace_back(overview->GetXSize(), overview->GetYSize());
    // Largest first, by cell count. The 1.0 makes the product a double: 100000 x 50000 is
    // 5,000,000,000 cells, too many for a 32-bit int.
    std::sort(info.overviews.begin(), info.overviews.end(), [](const auto& a, const auto& b) {
        return a.first * 1.0 * a.second > b.first * 1.0 * b.second;
    });
    info.note = LeftOutNote(r, names, r.leftOut, displayName);
}

std::string Refusal(const session::Request& q, const session::Info& info)
{
    if (q.band < 1 || q.band > info.bands)
        return "no band " + std::to_string(q.band);
    // Compares with columns - cols instead of adding col0 and cols, a sum that could overflow.
    // With 100 columns and a window of 40, col0 may be 0 to 60.
    if (q.cols < 1 || q.rows < 1 || q.col0 < 0 || q.row0 < 0 || q.col0 > info.columns - q.cols
        || q.row0 > info.rows - q.rows)
        return "a window outside the grid";
    // Output may shrink the window but not enlarge it. The sides are known to be positive before
    // they are cast to unsigned for the product; 16384 x 16384 is exactly the limit and passes.
    if (q.outCols < 1 || q.outRows < 1 || q.outCols > q.cols || q.outRows > q.rows
        || std::uint64_t(q.outCols) * std::uint64_t(q.outRows) > kMostWindowCells)
        return "a window of an unreadable size";
    return {};
}

// The exact least and greatest valid value of every band, in strips of
// whole blocks read once.
std::vector<float> Ranges(const Opened& opened, std::string_view displayName, ErrorCatcher& errors)
{
    const session::Info& info = opened.info;
    std::vector<float> ranges;
    for (int b = 1; b <= info.bands; ++b) {
        // Starts inverted, so the first valid value replaces both ends; a band with no valid value
        // is reported as +infinity, -infinity.
        ranges.push_back(std::numeric_limits<float>::infinity());
        ranges.push_back(-std::numeric_limits<float>::infinity());
    }
    // Rows of floats that fit in 16 MB, at least one. For 4096 columns a row is 16384 bytes,
    // giving 1024 rows.
    const std::size_t most =
        std::max<std::size_t>(1, (std::size_t{16} << 20) / (std::size_t(info.columns) * 4));
    // Rounded down to whole block rows so that no block is split between strips: 1024 rows with
    // blocks 300 high become 900. A block taller than the budget still gets one full block row.
    std::size_t strip =
        std::max<std::size_t>(std::size_t(info.blockRows),
                              most / std::size_t(info.blockRows) * std::size_t(info.blockRows));
    strip = std::min(strip, std::size_t(info.rows));
    std::vector<float> cells(std::size_t(info.columns) * strip);
    for (int y0 = 0; y0 < info.rows; y0 += int(strip)) {
        const int h = std::min(int(strip), info.rows - y0);
        for (int b = 1; b <= info.bands; ++b) {
            ReadBandWindow(*opened.raster.bands[std::size_t(b - 1)].band, b, 0, y0, info.columns, h,
                           info.columns, h, cells.data(), displayName, errors);
            float lo = ranges[std::size_t(2 * (b - 1))], hi = ranges[std::size_t(2 * (b - 1) + 1)];
            const std::size_t n = std::size_t(info.columns) * std::size_t(h);
            for (std::size_t i = 0; i < n; ++i) {
                const float v = cells[i];
                // False only for NaN, which must not reach min and max.
                if (v == v) {
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            }
            ranges[std::size_t(2 * (b - 1))] = lo;
            ranges[std::size_t(2 * (b - 1) + 1)] = hi;
        }
    }
    return ranges;
}

// Answers requests until the program closes the channel.
int Serve(const Opened& opened, std::string_view displayName)
{
    ErrorCatcher errors;
    std::vector<float> cells;
    for (;;) {
        session::Request q;
        // Every request is read whole before it is judged, so a refused one leaves the channel at
        // the start of the next.
        if (!ReadAll(&q, sizeof q))
            return 0;
        try {
            if (q.ask == std::uint32_t(session::Ask::Ranges)) {
                const std::vector<float> ranges = Ranges(opened, displayName, errors);
                if (!Reply(session::Status::Ok, ranges.data(), ranges.size() * sizeof(float)))
                    return 0;
                continue;
            }
            const std::string refusal = q.ask == std::uint32_t(session::Ask::Window)
                                          ? Refusal(q, opened.info)
                                          : std::string("an unknown request");
            if (!refusal.empty()) {
                if (!ReplyText(session::Status::Bad,
                               std::string(displayName) + ": the reader was asked for " + refusal))
                    return 0;
                continue;
            }
            // Done only after Refusal has passed the window, so the size is positive and bounded.
            // The buffer is kept between requests.
            cells.resize(std::size_t(q.outCols) * std::size_t(q.outRows));
            ReadBandWindow(*opened.raster.bands[std::size_t(q.band - 1)].band, q.band, q.col0,
                           q.row0, q.cols, q.rows, q.outCols, q.outRows, cells.data(), displayName,
                           errors);
            if (!Reply(session::Status::Ok, cells.data(), cells.size() * sizeof(float)))
                return 0;
        } catch (const Failure& failure) {
            // A failed read costs this one answer, not the session: the text goes back as Bad and
            // the loop waits for the next request.
            if (!ReplyText(session::Status::Bad, failure.text))
                return 0;
        } catch (const std::bad_alloc&) {
            cells = {};
            if (!ReplyText(session::Status::Bad,
                           std::string(displayName) + ": not enough memory to read the window"))
                return 0;
        }
    }
}

} // namespace

int RunRasterSession(int argc, char** argv)
{
    std::uint64_t memory = 0, parent = 0, bands = 0;
    // The band count must fit an int, as it is cast to one for OpenRaster. Wrong arguments end
    // with status 2 and nothing sent.
    if (argc != 6 || !Number(argv[1], memory) || !Number(argv[2], parent) || !Number(argv[3], bands)
        || bands < 1 || bands > std::uint64_t(INT32_MAX))
        return 2;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Checked after the death signal is set: had the parent died before that, no signal would
    // come, but the parent's id would already differ from the one given.
    if (std::uint64_t(::getppid()) != parent)
        return 2;
    ::close_range(kChannelFd + 1, ~0U, 0);
    // Must come before the drivers are registered and the file is opened. A failure shows in the
    // exit status alone, with no reply on the channel.
    if (!EnterSandbox(memory).empty())
        return 4;
    const std::string path = argv[4];
    const std::string shown = argv[5];
    RegisterDrivers();
    GDALSetCacheMax64(kCacheBytes);
    // A session reads rows of many blocks at a time: GDAL decodes them on
    // every core (the whole read's one-shot reading is left as it was).
    CPLSetConfigOption("GDAL_NUM_THREADS", "ALL_CPUS");
    Opened opened;
    try {
        // A refusal that was delivered is a finished session, hence 0; 5 means the reply could not
        // be sent.
        const std::string refusal = OpenRefusal(path, shown);
        if (!refusal.empty())
            return ReplyText(session::Status::Bad, refusal) ? 0 : 5;
        ErrorCatcher errors;
        RasterReadResult notRaster;
        if (!OpenRaster(path, shown, int(bands), errors, opened.raster, notRaster))
            return ReplyText(notRaster.status == RasterReadStatus::NotRaster
                                 ? session::Status::NotRaster
                                 : session::Status::Bad,
                             notRaster.error)
                     ? 0
                     : 5;
        Describe(opened, shown);
    } catch (const Failure& failure) {
        // Also catches what Describe throws; a missing file is answered as NotRaster.
        return ReplyText(failure.missing ? session::Status::NotRaster : session::Status::Bad,
                         failure.text)
                 ? 0
                 : 5;
    }
    const std::string info = session::BytesOf(opened.info);
    if (!ReplyText(session::Status::Ok, info))
        return 5;
    return Serve(opened, shown);
}

} // namespace tv

#pragma once
// A raster file held open in the raster reader program (map/raster_process.h)
// for as long as the program wants its values: windows of a band at full
// resolution or smaller (GDAL's overviews where the file has them), and the
// exact ranges of its bands. The reader keeps its sandbox and its memory
// limit; its time limit holds for each request. Everything it sends is
// checked before it is used, as it may have been subverted by the file.
//
// One request at a time per session: a session may be used from any one
// thread (not the main one only), but not from two at once. Sessions are
// independent of each other.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "map/map_model.h"
#include "map/raster_session_wire.h"

namespace tv {

class RasterSession {
public:
    // What the reader tells of the file: its grid, the bands as a whole read
    // would take them (names [1..bands], slot 0 unused; the DataSource's
    // NoData and Categories likewise), the first band's block size and its
    // overviews' sizes, largest first, and the note a whole read would give
    // of bands left out. A band whose values a 32-bit real cannot hold is
    // listed here (a whole read leaves it out); reading such a value fails.
    using Info = session::Info;

    // Starts `program` on `path` (NETCDF:"f.nc":var and the like as a whole
    // read takes them); nullptr with `error` set when it cannot be read, in
    // the words a whole read gives (`notRaster`, when given, is set true
    // when GDAL does not take the file for a raster at all).
    static std::unique_ptr<RasterSession> Open(const std::string& program, const std::string& path,
                                               std::string_view shownName, std::string* error,
                                               int maxBands = kMaxMapItems,
                                               bool* notRaster = nullptr);
    ~RasterSession(); // stops the reader
    RasterSession(const RasterSession&) = delete;
    RasterSession& operator=(const RasterSession&) = delete;

    const Info& info() const { return info_; }

    // Band `band`'s (1..bands) cells [col0, col0 + cols) x [row0, row0 + rows),
    // row 0 the top, into `out` (outCols x outRows floats, row-major): the
    // values a whole read gives them when out == in, else GDAL's reading at
    // the smaller size. NaN where a cell holds no data, as a whole read
    // decides it (masks, alpha bands, no-data values, signed bytes, packing).
    // False with `error` set when the window is outside the grid, GDAL
    // cannot read it, or the reader fails; a reader that has died (or took
    // longer than its time limit) fails every request after, with the same
    // message.
    bool ReadWindow(int band, int col0, int row0, int cols, int rows, int outCols, int outRows,
                    float* out, std::string* error);
    // Asks for a window now, to be taken by the next ReadWindow of the same
    // window: the reader reads it while the program works on the last one.
    // A ReadWindow of another window drops it. False when it cannot be asked.
    bool Prefetch(int band, int col0, int row0, int cols, int rows, int outCols, int outRows,
                  std::string* error);

    // The exact least and greatest valid value of every band ([1..bands],
    // slot 0 unused), in one pass over the file; +inf and -inf for a band
    // without any (DrawnRangeOf makes them a range to draw with).
    bool Ranges(std::vector<float>* minimum, std::vector<float>* maximum, std::string* error);

    // Whether the reader is still there to ask.
    bool alive() const { return dead_.empty(); }

private:
    RasterSession() = default;
    bool Send(const session::Request& request, std::string* error);
    // The reply to the request sent last: its bytes into `into` (exactly
    // `expected` of them when Ok); false with `error` on a Bad reply or a
    // reader that failed.
    bool Receive(std::uint64_t expected, void* into, std::string* textReply, std::string* error);
    bool Fail(const std::string& why, std::string* error);
    bool ReadBytes(void* data, std::size_t size);
    std::string EndOfReader();

    int fd_ = -1;
    int pid_ = -1;
    int seconds_ = 300;
    std::uint64_t memory_ = 0;
    std::string program_;
    std::string shown_;
    Info info_;
    std::int64_t deadlineMs_ = 0; // of the request under way
    bool pending_ = false;        // a prefetched window not yet taken
    session::Request prefetched_;
    std::string dead_; // why the reader can no longer be asked
    bool timedOut_ = false;
};

} // namespace tv

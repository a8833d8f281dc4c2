#pragma once
// Raster files are read by a small program of ours, tessaview-raster-reader,
// the one part of Tessaview that links GDAL: the program itself starts
// without GDAL's hundred libraries, and whatever a hostile file does to a
// format library stays in a process that has no network, a time limit and a
// memory limit. The reader hands its result back through a memory file;
// when it dies instead, one message says so and names the file.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "map/raster_reader.h"

namespace tv {

// The program's name, as installed in <prefix>/libexec/tessaview/.
inline constexpr char kRasterReaderName[] = "tessaview-raster-reader";

struct RasterReaderLimits {
    int seconds = 300;             // wall-clock time a read may take
    std::uint64_t memoryBytes = 0; // address space; 0: the machine's memory and 2 GiB more
};

// The limits reads start with; tests set shorter ones.
RasterReaderLimits CurrentRasterReaderLimits();
void SetRasterReaderLimits(const RasterReaderLimits& limits);

// The reader program: TESSAVIEW_RASTER_READER when set (an unusable one
// means none), else beside the running program or the library holding this
// code, else in ../libexec/tessaview/ from the running program, else where
// this build installs it. Empty when there is none.
std::string RasterReaderProgram();

// Starts `program` now, before the file it is to read is known, so that its
// libraries load while the rest of the program starts; the next
// ReadRasterInReader of `program` gives it its file. At most one waits; it
// ends with the program.
void StartRasterReaderEarly(const std::string& program);

// Reads `path` in `program` as ReadRasterFile(path, displayName, maxBands)
// would. `cancel`, when given, is looked at every 50 ms; once it is true the
// reader is stopped and the result is Bad.
RasterReadResult ReadRasterInReader(const std::string& program, const std::string& path,
                                    std::string_view displayName, int maxBands = kMaxMapItems,
                                    const std::atomic<bool>* cancel = nullptr);

// Runs `program` for work other than a read, under the same limits: it is
// given `mode` as its first argument and the limits after it, `requestFd`
// (a memory file) as its descriptor 5 and a stream as its descriptor 6,
// which `feed` is handed and writes to (with MSG_NOSIGNAL; a write fails
// once the reader is gone or stopped), and writes its answer into the
// memory file `answerFd`. Empty once it has said its answer is whole, else
// why not ("it took longer than 300 seconds").
std::string RunReaderJob(const std::string& program, const std::string& mode, int requestFd,
                         int answerFd, const std::function<void(int stream)>& feed);

} // namespace tv

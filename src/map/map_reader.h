#pragma once
// Reading a map data file into a MapModel. Plain C++: no window, no menus.
//
// The file is read in blocks, never held whole beside the model. The cell
// lines of a block are parsed on all cores; whatever the fast parse is not
// sure of is read again by the one sequential parser, so the model, the
// messages and their line numbers are the same on any number of threads.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "map/map_model.h"
#include "map/thread_count.h"

namespace tv {

// Largest number of data columns or data rows a file may give: it keeps every
// picture dimension (at most 9 pixels per cell) far inside int. The grid must
// also fit in a quarter of the machine's physical memory.
inline constexpr int kMaxGridSide = 1'000'000;

// Longest data file read, of any kind: a regular file beyond it is refused
// at once, a stream (FIFO, device) as soon as it goes past it.
inline constexpr std::uint64_t kMaxDataFileBytes = std::uint64_t{16} << 30;

// Most threads the reader uses, whatever is asked for.
inline constexpr int kMaxReadThreads = kMaxThreads;

enum class MapReadStatus {
    Ok,          // model filled
    CannotOpen,  // missing or unreadable file: no message, the caller falls back
    Malformed,   // the file opened but is not a well-formed map data file
};

struct MapReadResult {
    MapReadStatus status = MapReadStatus::CannotOpen;
    MapModel model;      // filled only when status is Ok; empty otherwise
    std::string error;   // for Malformed: names the file and the line, e.g.
                         // survey.txt, line 7: "3,5" is not a number
};

// How the reading is done; the defaults suit the program, the rest serves
// benchmarks and tests. No choice here changes a model or a message.
struct MapReadOptions {
    // Threads for the cell lines: 0 takes TESSAVIEW_THREADS when it holds a
    // count 1..kMaxReadThreads, else every core; 1 reads sequentially.
    int threads = 0;
    std::size_t blockBytes = std::size_t{16} << 20;      // read and parsed a block at a time
    std::size_t windowBytes = 0;                         // the first input window; 0: blockBytes
    std::size_t chunkBytes = 0;                          // 0: a block is split evenly over the threads
    std::size_t minParallelBytes = std::size_t{1} << 20; // less than this is read on one thread
    std::uint64_t maxFileBytes = kMaxDataFileBytes;
    // ParseMapData only: hand the text to the parser in blocks, as a file is,
    // or as a stream of unknown length that gives at most one line, and at
    // most streamPieceBytes (0: any number), a read.
    bool textInBlocks = false;
    bool textAsStream = false;
    std::size_t streamPieceBytes = 0;
    // Called between two blocks with the number of bytes read so far.
    std::function<void(std::uint64_t)> betweenBlocks;
    // Called once the header is read, with the model so far (its items,
    // names and ranges): the value position to keep alone (MapModel's
    // KeptPosition), or 0 to keep them all. Every value is read and checked
    // either way, so the messages are the same.
    std::function<int(const MapModel& header)> keepOnly;
    // Raster files only: the most bands taken as items. The window's Map menu
    // holds 100; a batch run draws any band.
    int rasterBands = kMaxMapItems;
    // Once this turns true (the window's Cancel) a raster file's reader is
    // stopped and a map data file's read ends within a twentieth of a second,
    // also while it waits on a FIFO, with a Malformed result: "the read was
    // cancelled".
    const std::atomic<bool>* cancel = nullptr;
    // ReadDataFile, the window: a raster that would cost more than this
    // many bytes held whole (WholeGridBytes at tiledPixelScale) is opened
    // to be read a window at a time instead; 0 reads every file whole.
    std::uint64_t tiledAboveBytes = 0;
    int tiledPixelScale = 1;
};

// Reads the file at `path`; error messages name it by its file-name part.
MapReadResult ReadMapData(const std::string& path);
MapReadResult ReadMapData(const std::string& path, const MapReadOptions& options);

// The same on text already in memory; `displayName` prefixes error messages.
MapReadResult ParseMapData(std::string_view text, std::string_view displayName);
MapReadResult ParseMapData(std::string_view text, std::string_view displayName,
                           const MapReadOptions& options);


// The thread count the reader takes for options.threads == 0.
int DefaultReadThreads();

// Strips leading and trailing blanks and tabs.
std::string TrimName(std::string_view text);

} // namespace tv

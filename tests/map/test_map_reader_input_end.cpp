// The reader's result must not depend on where it finds that the input has
// ended: at a window's or a block's end, at once or one read later, from a
// file of known size or a stream of unknown length, with or without a final
// line feed. Each case reads the same bytes every way and compares the
// model and the message with the reading of the whole text in memory.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "map/map_reader.h"
#include "map_reader_test_support.h"

namespace tv {
namespace {

using test::Replace;
using test::Sequential;

// ---- Inputs of every kind ---------------------------------------------------

enum class Kind { Blocks, Stream, StreamBytes, File, Pipe, Fifo };

const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::Blocks: return "text in blocks";
    case Kind::Stream: return "a stream, a line a read";
    case Kind::StreamBytes: return "a stream, 3 bytes a read";
    case Kind::File: return "a regular file";
    case Kind::Pipe: return "a pipe";
    case Kind::Fifo: return "a FIFO";
    }
    return "?";
}

constexpr Kind kAllKinds[] = {Kind::Blocks, Kind::Stream, Kind::StreamBytes, Kind::File, Kind::Pipe, Kind::Fifo};

// Writes the text a line a write, as a program printing lines does, then
// closes; a reader that has gone gives EPIPE, never a wait.
void WriteLines(int fd, const std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t lf = text.find('\n', at);
        const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
        if (::write(fd, text.data() + at, end - at) != static_cast<ssize_t>(end - at))
            break;
        at = end;
    }
    ::close(fd);
}

class Inputs {
public:
    Inputs()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tv-input-end-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            folder_ = pattern;
        ::signal(SIGPIPE, SIG_IGN);
    }
    ~Inputs()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    bool Ready() const { return !folder_.empty(); }

    // The name messages give the input of this kind.
    static std::string Name(Kind kind, int pipeFd = -1)
    {
        return kind == Kind::Pipe ? std::to_string(pipeFd) : "grid.txt";
    }

    struct Read {
        std::string name;
        MapReadResult result;
    };

    Read As(Kind kind, const std::string& text, MapReadOptions options) const
    {
        switch (kind) {
        case Kind::Blocks:
            options.textInBlocks = true;
            return {Name(kind), ParseMapData(text, Name(kind), options)};
        case Kind::Stream:
        case Kind::StreamBytes:
            options.textAsStream = true;
            options.streamPieceBytes = kind == Kind::StreamBytes ? 3 : 0;
            return {Name(kind), ParseMapData(text, Name(kind), options)};
        case Kind::File: {
            const std::string path = (folder_ / "grid.txt").string();
            std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
            return {Name(kind), ReadMapData(path, options)};
        }
        case Kind::Pipe: {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0)
                return {};
            std::thread writer(WriteLines, fds[1], text);
            Read read{Name(kind, fds[0]), ReadMapData("/proc/self/fd/" + std::to_string(fds[0]), options)};
            ::close(fds[0]);
            writer.join();
            return read;
        }
        case Kind::Fifo: {
            const std::string path = (folder_ / "grid.txt").string();
            std::filesystem::remove(path);
            if (::mkfifo(path.c_str(), 0600) != 0)
                return {};
            std::thread writer([&] {
                // Opened without waiting, so a reader that never comes cannot hold the test.
                int fd = -1;
                for (int i = 0; i < 2000 && fd < 0; ++i) {
                    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd < 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                if (fd >= 0) {
                    ::fcntl(fd, F_SETFL, 0);
                    WriteLines(fd, text);
                }
            });
            Read read{Name(kind), ReadMapData(path, options)};
            writer.join();
            std::filesystem::remove(path);
            return read;
        }
        }
        return {};
    }

private:
    std::filesystem::path folder_;
};

std::vector<std::uint32_t> Bits(const float* v, std::size_t n)
{
    std::vector<std::uint32_t> bits;
    for (std::size_t i = 0; i < n; ++i)
        bits.push_back(std::bit_cast<std::uint32_t>(v[i]));
    return bits;
}

// The whole text in memory on one thread: the reading every other must equal.
MapReadResult Reference(const std::string& text, const std::string& name)
{
    return ParseMapData(text, name, Sequential());
}

// Equal, field by field, floats by their bits; false after the first difference.
bool ExpectSame(const MapReadResult& want, const MapReadResult& got)
{
    EXPECT_EQ(got.error, want.error);
    if (got.status != want.status || got.error != want.error) {
        ADD_FAILURE() << "the status differs or the message does";
        return false;
    }
    const MapModel& w = want.model;
    const MapModel& g = got.model;
    EXPECT_EQ(g.MapNames, w.MapNames);
    EXPECT_EQ(g.MapValueIndex, w.MapValueIndex);
    EXPECT_EQ(Bits(g.VarMinimum.data(), g.VarMinimum.size()), Bits(w.VarMinimum.data(), w.VarMinimum.size()));
    EXPECT_EQ(Bits(g.VarMaximum.data(), g.VarMaximum.size()), Bits(w.VarMaximum.data(), w.VarMaximum.size()));
    EXPECT_EQ(g.CellRows, w.CellRows);
    EXPECT_EQ(g.CellColumns, w.CellColumns);
    EXPECT_EQ(g.Cells, w.Cells);
    EXPECT_EQ(Bits(g.Values.data(), g.Values.size()), Bits(w.Values.data(), w.Values.size()));
    return !testing::Test::HasFailure();
}

// One thread; threads even for a few lines; threads that find every block
// too small to share, so one thread reads, ahead of the parse as they would.
struct ThreadMode {
    const char* name;
    int threads;
    std::size_t minParallelBytes;
};
constexpr ThreadMode kOneThread{"one thread", 1, 0};
constexpr ThreadMode kThreeThreads{"three threads", 3, 0};
constexpr ThreadMode kBlocksTooSmall{"three threads, blocks too small to share", 3, std::size_t{1} << 20};
constexpr ThreadMode kThreadModes[] = {kOneThread, kThreeThreads, kBlocksTooSmall};

MapReadOptions Threads(const ThreadMode& mode)
{
    MapReadOptions o;
    o.threads = mode.threads;
    o.minParallelBytes = mode.minParallelBytes;
    o.chunkBytes = 7;
    return o;
}

// A 2 x 2 grid whose last cell line is "2 2 1250"; `last` replaces its value.
std::string Grid(const std::string& last = "1250")
{
    return "4 2 2 2\n1 Depth\n2  Sea level\n0 -5\n2000 5\n1 1 125 1\n2 1 250 2\n1 2 500.5 3\n2 2 4 " +
           last + "\n";
}

// Where the cell lines begin: what a read after the header starts from.
std::size_t CellLinesStart(const std::string& text)
{
    return text.find("1 1 125");
}

// ---- The table: the last token one before, at and one after a boundary --------

TEST(MapReaderInputEnd, TheLastTokenAtEveryBoundaryReadsTheSame)
{
    const Inputs inputs;
    ASSERT_TRUE(inputs.Ready());
    const std::string withFeed = Grid();
    const std::string texts[] = {withFeed, withFeed.substr(0, withFeed.size() - 1)};
    for (const std::string& text : texts) {
        // Offset just past the last token, and past the header.
        const std::size_t tokenEnd = withFeed.size() - 1;
        const std::size_t cells = CellLinesStart(text);
        const struct {
            const char* boundary;
            std::size_t windowBytes, blockBytes;   // 0: as chosen below
        } boundaries[] = {
            // The first window ends there; so does the block, which is no larger.
            {"the first window", tokenEnd, 0},
            // The window read after the header: the count of bytes it holds
            // from the first cell line on ends there.
            {"the window after the header", tokenEnd - cells, 0},
            // A block of cell lines ends there, inside a window holding all.
            {"a block", 4096, tokenEnd - cells},
        };
        for (const auto& b : boundaries) {
            for (const int shift : {-1, 0, 1}) {
                for (const ThreadMode& mode : kThreadModes) {
                    MapReadOptions options = Threads(mode);
                    options.windowBytes = b.windowBytes + (b.blockBytes ? 0 : shift);
                    options.blockBytes = b.blockBytes ? b.blockBytes + shift : options.windowBytes;
                    for (const Kind kind : kAllKinds) {
                        SCOPED_TRACE(std::string(KindName(kind)) + ", " + mode.name + ", " + b.boundary + " ends " + std::to_string(shift) +
                                     " from the last token's end" + (text == withFeed ? ", final LF" : ", no final LF"));
                        const Inputs::Read read = inputs.As(kind, text, options);
                        const MapReadResult want = Reference(text, read.name);
                        ASSERT_EQ(want.status, MapReadStatus::Ok) << want.error;
                        if (!ExpectSame(want, read.result))
                            return;
                    }
                }
            }
        }
    }
}

// The faults measured on large inputs, at a size where the boundary is near.
TEST(MapReaderInputEnd, MeasuredFaultsAtSmallSizes)
{
    const Inputs inputs;
    ASSERT_TRUE(inputs.Ready());
    const std::string grid = Grid();
    const std::string noFeed = grid.substr(0, grid.size() - 1);
    // One value a cell, as in the pipe that was measured.
    const std::string single = "4 1 2 2\n1 Depth\n0\n2000\n1 1 125\n2 1 250\n1 2 500\n2 2 1250";
    const std::string zeros = Grid(std::string(80, '0'));
    const std::string zerosNoFeed = zeros.substr(0, zeros.size() - 1);
    const auto options = [](const ThreadMode& mode, std::size_t windowBytes) {
        MapReadOptions o = Threads(mode);
        o.windowBytes = windowBytes;
        return o;
    };
    const struct {
        const char* name;
        Kind kind;
        std::string text;
        MapReadOptions options;
        float last;   // the value of cell (2, 2), position 2
    } cases[] = {
        // Was: the last value read as 12501250 with status 0 (a line a read),
        // or refused as "1250" is not a number where other bytes followed.
        {"a pipe whose last value 1250 has no final LF, a line a write", Kind::Stream, single,
         options(kOneThread, 0), 1250.0f},
        {"the same through a real pipe", Kind::Pipe, single, options(kOneThread, 0), 1250.0f},
        {"the same with two values a cell", Kind::Stream, noFeed, options(kOneThread, 0), 1250.0f},
        {"a stream without its final LF, 3 bytes a read", Kind::StreamBytes, noFeed, options(kOneThread, 0), 1250.0f},
        // Was: refused on one thread, accepted on all cores.
        {"a file as long as the window, no final LF, one thread", Kind::File, noFeed,
         options(kOneThread, noFeed.size()), 1250.0f},
        {"a file as long as the window, no final LF, three threads", Kind::File, noFeed,
         options(kThreeThreads, noFeed.size()), 1250.0f},
        // Was: a read past the window's end in SkipLine (a NUL byte that is
        // not there): the read ahead after the header fills the window to the
        // file's last byte, and the run of zeros fills more than half of it.
        {"a window and the header's length, ending in a run of zeros", Kind::File, zerosNoFeed,
         options(kBlocksTooSmall, zerosNoFeed.size() - CellLinesStart(zerosNoFeed)), 0.0f},
        {"the same with a final LF", Kind::File, zeros,
         options(kBlocksTooSmall, zeros.size() - CellLinesStart(zeros)), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Inputs::Read read = inputs.As(c.kind, c.text, c.options);
        EXPECT_EQ(read.result.error, "");
        if (read.result.status != MapReadStatus::Ok)
            continue;
        const MapModel& m = read.result.model;
        ASSERT_NE(m.Cell(2, 2), nullptr);
        EXPECT_EQ(m.Cell(2, 2)[m.VarCount - 1], c.last);
        ExpectSame(Reference(c.text, read.name), read.result);
    }
}

// Nothing after the last cell line is looked at: a zero-padded file reads,
// while a NUL byte in what is read, up to the last cell line's line feed,
// is still refused.
TEST(MapReaderInputEnd, NothingAfterTheLastCellLineIsLookedAt)
{
    const Inputs inputs;
    ASSERT_TRUE(inputs.Ready());
    const std::string grid = Grid();
    const std::string zeros(70000, '\0');
    const struct {
        const char* name;
        std::string text;
        const char* error;   // nullptr: reads as the grid
    } cases[] = {
        {"zero padding after the last line", grid + zeros, nullptr},
        {"a count short of the lines, then NUL bytes", Replace(grid, "4 2 2 2", "3 2 2 2") + zeros, nullptr},
        {"text, then NUL bytes", grid + "notes\n" + std::string(5000, '\n') + "x" + zeros, nullptr},
        {"NUL in the rest of the last cell line", grid.substr(0, grid.size() - 1) + " notes" + zeros,
         "line 9: the line holds a NUL byte, which a text file never does"},
        {"NUL in the last value", grid.substr(0, grid.size() - 3) + zeros,
         "line 9: the line holds a NUL byte, which a text file never does"},
    };
    for (const auto& c : cases) {
        for (const Kind kind : kAllKinds) {
            for (const ThreadMode& mode : kThreadModes) {
                SCOPED_TRACE(std::string(c.name) + ", " + KindName(kind) + ", " + mode.name);
                MapReadOptions options = Threads(mode);
                options.blockBytes = 4096;
                const Inputs::Read read = inputs.As(kind, c.text, options);
                if (!c.error) {
                    EXPECT_EQ(read.result.error, "");
                    const std::string head = c.text.substr(0, c.text.find('\0'));
                    ExpectSame(Reference(head, read.name), read.result);
                } else {
                    EXPECT_EQ(read.result.status, MapReadStatus::Malformed);
                    EXPECT_EQ(read.result.error, read.name + ", " + c.error);
                }
            }
        }
    }
}

// Every window and block size from one byte to past the end, on texts that
// read well, fail on their last token or end early.
TEST(MapReaderInputEnd, EveryWindowAndBlockSizeReadsTheSame)
{
    const Inputs inputs;
    ASSERT_TRUE(inputs.Ready());
    const std::string grid = Grid();
    const std::string texts[] = {
        grid,
        grid.substr(0, grid.size() - 1),
        Grid("12x"),                               // refused on the last token
        Grid("1250\r\n"),                          // CR LF, then a blank line
        Grid("1250 and notes") + "more notes",     // the rest of the line and beyond never count
        grid.substr(0, grid.size() - 12),          // ends inside the last line: the value reads as 0
        "5 2 2 2\n1 A\n2 B\n0 0\n1 1\n1 1 2 3",    // ends a line early
        "4 2 2",                                   // ends in the header
    };
    for (const std::string& text : texts) {
        for (const Kind kind : {Kind::Blocks, Kind::Stream, Kind::StreamBytes, Kind::File}) {
            const MapReadResult want = Reference(text, Inputs::Name(kind));
            for (std::size_t size = 1; size <= text.size() + 1; ++size) {
                for (const ThreadMode& mode : kThreadModes) {
                    for (const bool block : {false, true}) {
                        MapReadOptions options = Threads(mode);
                        options.windowBytes = block ? 4096 : size;
                        options.blockBytes = size;
                        SCOPED_TRACE(std::string(KindName(kind)) + ", " + mode.name + ", " +
                                     (block ? "blocks" : "windows") + " of " + std::to_string(size) +
                                     " bytes, text:\n" + text);
                        if (!ExpectSame(want, inputs.As(kind, text, options).result))
                            return;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace tv

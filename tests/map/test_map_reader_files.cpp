// Files of every kind (regular, FIFO, device), a file that changes while
// it is read, the length limit and the memory limits.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "map/map_reader.h"
#include "map_reader_test_support.h"
#include "sanitizer_build.h"

namespace tv {
namespace {

using namespace tv::test;

// ---- Files of every kind --------------------------------------------------------

struct TempFolder {
    // Empty when mkdtemp failed: SetUp refuses to run a test then, and the destructor has nothing
    // to remove.
    std::filesystem::path path;
    TempFolder()
    {
        // mkdtemp writes the chosen letters over the six X in place, so it needs this writable
        // string, which then holds the folder's real name.
        std::string pattern = (std::filesystem::temp_directory_path() / "tv-reader-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~TempFolder()
    {
        // The overload taking an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string file = (path / name).string();
        // The unnamed stream is flushed and closed at the end of this statement. A later flush
        // would stamp the file with the present time, over the date set below.
        std::ofstream(file, std::ios::binary) << text;
        // Dated in the past, so that any change while it is read shows in its time.
        const timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        ::utimensat(AT_FDCWD, file.c_str(), past, 0);
        return file;
    }
};

// Writes `text` into a FIFO from a thread, then closes it, or holds it open
// (for at most 10 s), or writes blanks until the reader goes away. Never
// waits for a reader that does not come.
class FifoWriter {
public:
    enum Then { Close, Hold, Blanks };
    FifoWriter(const std::string& path, std::string text, Then then)
        : thread_([=, this] {
              int fd = -1;
              // A non-blocking open for writing fails for as long as no process has the FIFO open
              // to read. 2000 tries 5 ms apart give the reader about 10 s; a blocking open could
              // keep the destructor's join waiting forever.
              for (int i = 0; i < 2000 && fd < 0 && !stop_; ++i) {
                  fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd < 0)
                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
              // No reader came in time, or the test is over: nothing was opened, and closed_ stays
              // false.
              if (fd < 0)
                  return;
              ::fcntl(fd, F_SETFL, 0);
              const std::string blanks(4096, ' ');
              // The descriptor blocks again by now, so text larger than the pipe's buffer waits
              // for the reader instead of being cut short. An empty text writes 0 bytes and still
              // counts as good.
              bool good = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
              for (int i = 0; then == Hold && i < 2000 && !stop_; ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              // Once the reader has closed its end, the write returns -1 and the loop stops. This
              // relies on SIGPIPE being ignored, as SetUp arranges.
              while (good && then == Blanks && !stop_)
                  good = ::write(fd, blanks.data(), blanks.size()) > 0;
              // Set before the close, so a reader that has seen the end of the stream is sure to
              // find Closed() true.
              closed_ = true;
              ::close(fd);
          })
    {
    }
    ~FifoWriter()
    {
        // Must come before the join: it cuts short the wait for a reader and the hold, which could
        // otherwise last 10 s.
        stop_ = true;
        thread_.join();
    }
    bool Closed() const { return closed_; }

private:
    // Declared before thread_ because members are initialised in this order, and the thread uses
    // both flags as soon as it starts.
    std::atomic<bool> stop_{false}, closed_{false};
    std::thread thread_;
};

class MapReaderFiles : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.path.empty());
        // A writer whose reader has gone gets EPIPE instead of a signal.
        ::signal(SIGPIPE, SIG_IGN);
    }
    TempFolder folder;
};

TEST_F(MapReaderFiles, FilesReadInSmallBlocksGiveTheSameModel)
{
    const std::string text = Replace(GridFile(), "\n", "\r\n");
    const std::string path = folder.Write("grid.txt", text);
    const MapReadResult want = ParseMapData(text, "grid.txt", Sequential());
    // Without this, two readings that fail alike would pass as equal.
    ASSERT_EQ(want.status, MapReadStatus::Ok) << want.error;
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.name);
        ExpectSameRead(want, ReadMapData(path, way.options));
    }
    ExpectSameRead(want, ReadMapData(path));
}

TEST_F(MapReaderFiles, AFifoIsReadAsAStream)
{
    const std::string path = (folder.path / "fifo.txt").string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    {
        // The writer's destructor joins its thread at the end of the block, so the next writer on
        // the same FIFO starts with nothing left over from this one.
        const FifoWriter writer(path, kExample, FifoWriter::Close);
        const MapReadResult result = ReadMapData(path);
        ASSERT_EQ(result.status, MapReadStatus::Ok) << result.error;
        ExpectExampleModel(result.model);
    }
    {
        // Read to its last cell line while the writer still holds it open.
        const FifoWriter writer(path, kExample, FifoWriter::Hold);
        const MapReadResult result = ReadMapData(path);
        // Still open means that no end of file had reached the reader: it stopped because it had
        // the number of cell lines the header gives.
        EXPECT_FALSE(writer.Closed());
        ASSERT_EQ(result.status, MapReadStatus::Ok) << result.error;
        ExpectExampleModel(result.model);
    }
    {
        // A stream that never ends is refused once it passes the limit.
        const FifoWriter writer(path, "1 1 1 1\n1 A\n0\n1\n", FifoWriter::Blanks);
        // The header promises one cell line, but blanks follow without end, so the read cannot
        // finish normally. The limit is 64 * 1024 = 65536 bytes, or 16 blocks of 4096.
        MapReadOptions options;
        options.maxFileBytes = 64 << 10;
        options.blockBytes = 4096;
        const MapReadResult result = ReadMapData(path, options);
        EXPECT_EQ(result.status, MapReadStatus::Malformed);
        EXPECT_EQ(result.error, "fifo.txt: the file is longer than 64 KiB, the most a data file may hold");
    }
}

TEST_F(MapReaderFiles, CancelEndsAReadThatWaitsOnAFifo)
{
    const std::string path = (folder.path / "fifo.txt").string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const std::string half = kExample.substr(0, kExample.size() / 2);
    const struct {
        const char* name;
        bool writer;      // else nobody ever opens the FIFO to write
        std::string text; // what the writer gives before it stalls
    } cases[] = {
        {"no writer", false, ""},
        {"a writer that stalls before a byte", true, ""},
        {"a writer that stalls mid-file", true, half},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A FifoWriter holds a thread that points back to it and cannot be moved, so it is built
        // in place, and just for the cases that want one.
        std::optional<FifoWriter> writer;
        if (c.writer)
            writer.emplace(path, c.text, FifoWriter::Hold);
        std::atomic<bool> cancel{false};
        MapReadOptions options;
        options.cancel = &cancel;
        // Declared after the flag and the options, so it is destroyed first. The destructor of a
        // future from std::async waits for the task, which therefore never outlives what it refers
        // to.
        std::future<MapReadResult> read =
            std::async(std::launch::async, [&] { return ReadMapData(path, options); });
        // Shows that the read was really under way and waiting, so the flag has to end a wait and
        // not merely be seen at the start.
        EXPECT_EQ(read.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
            << "the read should wait for the rest of the file";
        cancel = true;
        // Well within the writer's hold: only Cancel can have ended it.
        ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        const MapReadResult result = read.get();
        EXPECT_EQ(result.status, MapReadStatus::Malformed);
        EXPECT_EQ(result.error, "fifo.txt: the read was cancelled");
        // Even when half the text had arrived, no partly filled model is handed back.
        EXPECT_EQ(result.model.VarCount, 0);
    }
    // A regular file's read looks at the flag too.
    const std::string grid = folder.Write("grid.txt", kExample);
    std::atomic<bool> cancel{true};
    MapReadOptions options;
    options.cancel = &cancel;
    EXPECT_EQ(ReadMapData(grid, options).error, "grid.txt: the read was cancelled");
    // The same file and options now succeed, so the flag alone caused the refusal.
    cancel = false;
    EXPECT_EQ(ReadMapData(grid, options).status, MapReadStatus::Ok);
}

TEST_F(MapReaderFiles, DevicesAreRefusedQuickly)
{
    // One device gives bytes without end and no line feed, the other gives none. The first must be
    // refused at a NUL byte without waiting for the line to finish; the second reads as a count of
    // 0.
    const struct {
        const char* path;
        const char* error;
    } cases[] = {
        {"/dev/zero", "zero, line 1: the line holds a NUL byte, which a text file never does"},
        {"/dev/null", "null, line 1: the file gives 0 map items; there must be 1 to 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const MapReadResult result = ReadMapData(c.path);
        EXPECT_EQ(result.status, MapReadStatus::Malformed);
        EXPECT_EQ(result.error, c.error);
    }
}

TEST_F(MapReaderFiles, AFileChangedWhileItIsReadIsRefused)
{
    const std::string text = GridFile();
    // Holds the same text as grid.txt, so in the "replaced" case the content cannot give the
    // change away.
    const std::string other = folder.Write("other.txt", text);
    const struct {
        const char* name;
        std::function<void(const std::string&)> change;
        const char* error;
    } cases[] = {
        {"truncated", [](const std::string& path) { EXPECT_EQ(::truncate(path.c_str(), 100), 0); },
         "grid.txt: the file became shorter while it was read"},
        {"written in place",
         [](const std::string& path) {
             const int fd = ::open(path.c_str(), O_WRONLY);
             // One byte is overwritten at offset 300 and the size stays the same, so a check of
             // the length would miss it. The old date given by Write makes the new modification
             // time stand out.
             EXPECT_EQ(::pwrite(fd, "9", 1, 300), 1);
             ::close(fd);
         },
         "grid.txt: the file changed while it was read"},
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << "1 1 1 1 1\n"; },
         "grid.txt: the file changed while it was read"},
        {"replaced", [&](const std::string& path) { std::filesystem::copy_file(other, path + ".new");
                                                    // The rename puts another file under the name, while
                                                    // a descriptor opened earlier still reaches the old
                                                    // one at its full length.
                                                    std::filesystem::rename(path + ".new", path); },
         "grid.txt: the file was replaced while it was read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write("grid.txt", text);
        for (const int threads : {1, 4}) {
            // Undoes what the previous thread count's run did to the file, and sets its old date
            // again.
            folder.Write("grid.txt", text);
            MapReadOptions options = Way(threads, 16, 128);
            bool changed = false;
            options.betweenBlocks = [&](std::uint64_t) {
                // The hook may run many times in a read. The first call gets false from the
                // exchange and makes the change; later calls get true and leave the file alone, so
                // "grown" adds a single line.
                if (!std::exchange(changed, true))
                    c.change(path);
            };
            const MapReadResult result = ReadMapData(path, options);
            // Proves that the hook ran, so the refusal can be put down to the change.
            EXPECT_TRUE(changed);
            EXPECT_EQ(result.status, MapReadStatus::Malformed);
            EXPECT_EQ(result.error, c.error);
            EXPECT_TRUE(result.model.Cells.empty());
        }
    }
}

TEST_F(MapReaderFiles, AFileLongerThanTheLimitIsRefusedBeforeReading)
{
    const std::string path = folder.Write("big.txt", "");
    ASSERT_EQ(::truncate(path.c_str(), 2048), 0);   // sparse: nothing to read, had it been read
    MapReadOptions options;
    options.maxFileBytes = 1024;
    const MapReadResult result = ReadMapData(path, options);
    EXPECT_EQ(result.status, MapReadStatus::Malformed);
    EXPECT_EQ(result.error, "big.txt: the file is longer than 1 KiB, the most a data file may hold");
    // The limit itself is allowed: 2048 bytes pass a limit of 2048, and the read then fails on the
    // first NUL byte. The different message shows that the refusal above came before any content
    // was looked at.
    options.maxFileBytes = 2048;
    EXPECT_EQ(ReadMapData(path, options).error, "big.txt, line 1: the line holds a NUL byte, which a text file never does");
}

// ---- Memory ---------------------------------------------------------------

#if !TV_SHADOW_MEMORY_SANITIZER
// The address space this process has mapped, from /proc/self/status.
std::size_t MappedBytes()
{
    std::ifstream status("/proc/self/status");
    // The line looks like "VmSize:   5120 kB". The label is 7 characters long, and stoull skips
    // the blanks and stops at the unit: 5120 * 1024 = 5242880 bytes.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoull(line.substr(7)) * 1024;
    return 0;
}
#endif

// In a child with little address space left, each allocation of the model
// fails with a message naming what was too large.
TEST(MapReaderMemoryLimit, AllocationsBeyondMemoryGiveAMessage)
{
#if TV_SHADOW_MEMORY_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit leaves";
#else
    // In this style the child runs the test program afresh instead of continuing from a fork,
    // which would be unreliable if other threads were running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 8 MB of text after the header may hold 1.4 million cell lines, whose
    // columns, rows and values the reader reserves for before reading them.
    const std::string lines = "2000000 1 1 1\n1 A\n0\n1\n" + std::string(8 << 20, ' ');
    // The grid needs 20000 * 20000 = 400 million cells, 1.6 GB at 4 bytes a cell, against 256 MiB
    // of headroom. In the other case the shortest cell line, such as "1 1 5" and its line feed,
    // takes 6 bytes: 8388608 / 6, rounded up, is the 1398102 in the message, well below the
    // 2000000 the header claims.
    const struct {
        const char* name;
        std::string text;
        // Bytes the child may still map beyond what it has mapped when the limit is set.
        std::size_t headroom;
        const char* error;
    } cases[] = {
        {"a grid of 1.6 GB", "1 1 20000 20000\n1 A\n0\n1\n1 1 5\n", std::size_t{256} << 20,
         "^grid.txt: not enough memory for a grid of 20000 columns by 20000 rows$"},
        {"the values of the cell lines", lines, std::size_t{8} << 20,
         "^grid.txt: not enough memory for the values of 1398102 cell lines$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs in the child alone, since the lowered limit would hold for the rest of the process.
        // The message goes to stderr, where EXPECT_EXIT looks for it.
        const auto readUnderLimit = [&] {
            rlimit limit{};
            // Measured in the child just before the limit is set, so the program and the case
            // texts are already counted and the headroom is what the parse gets.
            limit.rlim_cur = limit.rlim_max = MappedBytes() + c.headroom;
            ::setrlimit(RLIMIT_AS, &limit);
            const MapReadResult result = ParseMapData(c.text, "grid.txt", Sequential());
            std::fputs(result.error.c_str(), stderr);
            // Leaves at once, without destructors or exit handlers, which might need memory the
            // limit no longer grants. Code 0 stands for the expected refusal.
            std::_Exit(result.status == MapReadStatus::Malformed ? 0 : 1);
        };
        EXPECT_EXIT(readUnderLimit(), testing::ExitedWithCode(0), c.error);
    }
#endif
}

} // namespace
} // namespace tv

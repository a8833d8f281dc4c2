// The map reader on any bytes, read every way it can meet them: from a
// regular file and from streams (a pipe, text handed out in small pieces),
// on one thread with tiny windows and on several threads with tiny blocks.
// Where the input's end is found must never change the outcome: every way
// gives the model or the message that the whole text in memory gives.

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "fuzz_target.h"
#include "map/map_reader.h"
#include "map_reader_checks.h"

namespace tv {
namespace {

// The sizes are drawn from the bytes themselves, so every input of the
// corpus stays a plain map data file and replays the same.
std::uint64_t Hash(std::string_view text)
{
    std::uint64_t h = 1469598103934665603u;
    for (const char c : text)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
    return h;
}

struct Way {
    std::string name;
    MapReadOptions options;
};

// A message names its input: give a pipe's the name the others have.
MapReadResult Renamed(MapReadResult r, const std::string& name)
{
    if (r.error.compare(0, name.size(), name) == 0)
        r.error = std::string(kDisplayName) + r.error.substr(name.size());
    return r;
}

// Through a real pipe: the input is smaller than the pipe's buffer, so it
// is written whole before the reading starts.
MapReadResult ReadThroughPipe(std::string_view text, const MapReadOptions& options)
{
    int fds[2];
    FUZZ_CHECK(::pipe2(fds, O_CLOEXEC) == 0, "pipe2");
    ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 16);
    FUZZ_CHECK(::write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()),
               "the input does not fit a pipe's buffer");
    ::close(fds[1]);
    const std::string name = std::to_string(fds[0]);
    MapReadResult r = ReadMapData("/proc/self/fd/" + name, options);
    ::close(fds[0]);
    return Renamed(std::move(r), name);
}

} // namespace
} // namespace tv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tv;
    static const fuzz::ScratchFolder scratch;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (size > (std::size_t{1} << 16) || GridTooLargeForFuzzing(text))
        return 0;

    MapReadOptions whole;
    whole.threads = 1;
    const MapReadResult want = ParseMapData(text, kDisplayName, whole);

    const std::uint64_t h = Hash(text);
    const std::size_t window = 1 + h % 48;
    const std::size_t block = 1 + (h >> 8) % 48;
    const int threads = 2 + static_cast<int>((h >> 16) % 3);
    const std::size_t chunk = 1 + (h >> 20) % 16;
    const std::size_t piece = (h >> 24) % 8;   // a stream gives a line at most a read, and at most this (0: any)

    const auto sequential = [&] {
        MapReadOptions o;
        o.threads = 1;
        o.windowBytes = window;
        o.blockBytes = window;
        return o;
    }();
    const auto parallel = [&] {
        MapReadOptions o;
        o.threads = threads;
        o.blockBytes = block;
        o.chunkBytes = chunk;
        o.minParallelBytes = 0;
        return o;
    }();
    // Threads read ahead, but every block is too small to share.
    const auto readAhead = [&] {
        MapReadOptions o = parallel;
        o.windowBytes = window;
        o.minParallelBytes = std::size_t{1} << 20;
        return o;
    }();
    const auto stream = [&](MapReadOptions o) {
        o.textAsStream = true;
        o.streamPieceBytes = piece;
        return o;
    };
    const auto blocks = [&](MapReadOptions o) {
        o.textInBlocks = true;
        return o;
    };

    const std::string file = (scratch.Path() / std::string(kDisplayName)).string();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const std::string sizes = " (window " + std::to_string(window) + ", block " + std::to_string(block) +
                              ", " + std::to_string(threads) + " threads, chunk " + std::to_string(chunk) +
                              ", piece " + std::to_string(piece) + ")";
    CheckSame(want, ReadMapData(file, sequential), ("a file, one thread" + sizes).c_str());
    CheckSame(want, ReadMapData(file, parallel), ("a file, threads" + sizes).c_str());
    CheckSame(want, ReadMapData(file, readAhead), ("a file, threads reading ahead" + sizes).c_str());
    CheckSame(want, ParseMapData(text, kDisplayName, blocks(parallel)), ("text in blocks, threads" + sizes).c_str());
    CheckSame(want, ParseMapData(text, kDisplayName, stream(sequential)), ("a stream, one thread" + sizes).c_str());
    CheckSame(want, ParseMapData(text, kDisplayName, stream(parallel)), ("a stream, threads" + sizes).c_str());
    CheckSame(want, ReadThroughPipe(text, sequential), ("a pipe, one thread" + sizes).c_str());
    CheckSame(want, ReadThroughPipe(text, parallel), ("a pipe, threads" + sizes).c_str());
    return 0;
}

// Reading speed of map data files.
//
//   bench_read [benchmark flags] [DATA_FILE]
//   bench_read --once DATA_FILE     one read (threads from TESSAVIEW_THREADS),
//                                   for timing it whole with /usr/bin/time -v
//
// Without DATA_FILE, grids of 1000 x 1000 and 2000 x 2000 cells of 3 values
// (~32 and ~130 MB) are written to a temporary folder first and removed at
// the end. For each file: ReadMapData on 1, 2, 4, 8 threads and on every
// core; ParseMapData on text in memory, sequential and on every core; and
// the bound, one core that reads the file and converts every token with
// std::from_chars, with no structure, checks or storage.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "grid_file.h"
#include "map/map_reader.h"

namespace {

namespace fs = std::filesystem;

// Returns the file's bytes, or an empty text when it cannot be opened, so a caller cannot tell
// that case from an empty file.
std::string LoadText(const std::string& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    // One buffer of the file's size, filled by large reads.
    struct stat info {};
    // The size found here fixes how much is read: bytes added to the file later are left out, and
    // if fstat fails the text stays empty and the loop below reads nothing.
    if (::fstat(fd, &info) == 0)
        text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t size = 0;
    // One read may deliver less than asked, so each call continues at offset size. The loop ends
    // when the buffer is full, at an early end of file (0) or on an error (-1).
    for (ssize_t got; size < text.size() && (got = ::read(fd, text.data() + size, text.size() - size)) > 0;)
        size += static_cast<std::size_t>(got);
    // Cuts off the zero bytes that the first resize put in, should the reading have stopped early.
    text.resize(size);
    ::close(fd);
    return text;
}

// Call it after the timing loop, when iterations() holds the final count. Both rates scale one
// pass by that count: 4,000,000 cells in 100 ms a pass shows as 40 million cells per second.
void SetRates(benchmark::State& state, std::size_t bytes, std::int64_t cells)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
    state.counters["cells"] = benchmark::Counter(static_cast<double>(cells),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

tv::MapReadOptions OnThreads(int threads)
{
    tv::MapReadOptions options;
    options.threads = threads;
    return options;
}

// The result is built and destroyed inside the loop, so the time includes allocating and releasing
// the model as well as reading.
void ReadFile(benchmark::State& state, const std::string& path, std::size_t bytes, int threads)
{
    const tv::MapReadOptions options = OnThreads(threads);
    std::int64_t cells = 0;
    for (auto _ : state) {
        const tv::MapReadResult result = tv::ReadMapData(path, options);
        if (result.status != tv::MapReadStatus::Ok) {
            // SkipWithError only marks the run as failed; the return is what leaves the loop,
            // before any rate is set.
            state.SkipWithError(("cannot read the data file: " + result.error).c_str());
            return;
        }
        cells = result.model.CellCount;
        benchmark::DoNotOptimize(result.model.Values.data());
    }
    SetRates(state, bytes, cells);
}

// Times parsing alone: the caller has the text in memory already, and the byte rate uses that
// text's own size.
void ParseText(benchmark::State& state, const std::string& text, int threads)
{
    const tv::MapReadOptions options = OnThreads(threads);
    std::int64_t cells = 0;
    for (auto _ : state) {
        const tv::MapReadResult result = tv::ParseMapData(text, "bench.txt", options);
        if (result.status != tv::MapReadStatus::Ok) {
            state.SkipWithError(("cannot parse the data file: " + result.error).c_str());
            return;
        }
        cells = result.model.CellCount;
        benchmark::DoNotOptimize(result.model.Values.data());
    }
    SetRates(state, text.size(), cells);
}

// The bound: read the file whole, find each token (bytes of code 32 or
// less separate them) and convert it as a float.
void ReadAndConvert(benchmark::State& state, const std::string& path, std::size_t bytes,
                    std::int64_t cells)
{
    // The load sits inside the loop, so opening the file, allocating the buffer and copying the
    // bytes all count towards the bound, as they do for ReadFile.
    for (auto _ : state) {
        const std::string text = LoadText(path);
        const char* p = text.data();
        const char* const end = p + text.size();
        // The sum and the token count are handed to DoNotOptimize below; without a use for them
        // the compiler could drop the conversions being timed.
        float sum = 0.0f;
        std::size_t tokens = 0;
        while (p != end) {
            // The cast matters where char is signed: a byte of 128 or more would be negative there
            // and pass for a separator.
            while (p != end && static_cast<unsigned char>(*p) <= 32)
                ++p;
            const char* start = p;
            while (p != end && static_cast<unsigned char>(*p) > 32)
                ++p;
            // Separators at the end of the text leave an empty token here. For "12 7\n" the third
            // round skips the newline, finds start == p and stops with 2 tokens counted.
            if (start == p)
                break;
            float value = 0.0f;
            // from_chars leaves value untouched on failure, so a word such as "Value" in the
            // header lines adds 0 to the sum but still counts as a token.
            std::from_chars(start, p, value);
            sum += value;
            ++tokens;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(tokens);
    }
    SetRates(state, bytes, cells);
}

// Reads once, without the benchmark library, so that the process does little else. The clock stops
// before the result is checked or printed.
int ReadOnce(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    const tv::MapReadResult result = tv::ReadMapData(path);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (result.status != tv::MapReadStatus::Ok) {
        std::fprintf(stderr, "bench_read: %s\n", result.error.empty() ? "cannot open the data file"
                                                                      : result.error.c_str());
        return 1;
    }
    std::printf("%d cells of %d values read in %.1f ms on %d threads\n", result.model.CellCount,
                result.model.VarCount, ms, tv::DefaultReadThreads());
    return 0;
}

// Reads the file once to learn its cell count, then registers its benchmarks; nothing is timed
// until main runs them. The benchmarks keep their own copies of path, so the caller's strings may
// go out of scope.
void Register(const std::string& label, const std::string& path)
{
    const tv::MapReadResult probe = tv::ReadMapData(path);   // also the warm-up
    if (probe.status != tv::MapReadStatus::Ok) {
        std::fprintf(stderr, "bench_read: %s: %s\n", path.c_str(),
                     probe.error.empty() ? "cannot open the data file" : probe.error.c_str());
        std::exit(1);
    }
    const std::int64_t cells = probe.model.CellCount;
    const std::size_t bytes = static_cast<std::size_t>(fs::file_size(path));
    const int cores = static_cast<int>(std::thread::hardware_concurrency());

    std::vector<int> counts = {1, 2, 4, 8};
    // Avoids a second entry for 8 cores. A machine with 4 cores still gets the 8-thread run, with
    // more threads than cores.
    if (cores > 8)
        counts.push_back(cores);
    for (const int threads : counts)
        benchmark::RegisterBenchmark(("ReadMapData/" + label + "/threads:" + std::to_string(threads)).c_str(),
                                     ReadFile, path, bytes, threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    // The text is loaded only when these run, and kept for all their runs.
    auto text = std::make_shared<std::string>();
    // Both lambdas capture the shared pointer by value, so they share one text, which lives on
    // after this function returns.
    for (const int threads : {1, cores})
        benchmark::RegisterBenchmark(("ParseMapData/" + label + "/threads:" + std::to_string(threads)).c_str(),
                                     [=](benchmark::State& state) {
                                         // The library may call this function several times while
                                         // it settles the iteration count. Only the first call
                                         // loads the file, and it does so before the timing loop
                                         // in ParseText.
                                         if (text->empty())
                                             *text = LoadText(path);
                                         ParseText(state, *text, threads);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    // The cell count comes from the probe, since the bound itself never works out the structure of
    // the file.
    benchmark::RegisterBenchmark(("Bound/" + label + "/read+from_chars/threads:1").c_str(), ReadAndConvert,
                                 path, bytes, cells)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace

int main(int argc, char** argv)
{
    // Handled before Initialize, so the benchmark library never sees this flag.
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0)
        return ReadOnce(argv[2]);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv, so what remains is the program name and
    // at most one data file.
    if (argc > 2) {
        std::fprintf(stderr, "usage: bench_read [benchmark flags] [DATA_FILE]\n"
                             "       bench_read --once DATA_FILE\n");
        return 2;
    }

    fs::path tempFolder;
    if (argc == 2) {
        Register(fs::path(argv[1]).filename().string(), argv[1]);
    } else {
        std::string pattern = (fs::temp_directory_path() / "tessaview-bench-XXXXXX").string();
        // mkdtemp writes the final name over the six X in place, hence the writable string.
        if (!::mkdtemp(pattern.data())) {
            std::perror("bench_read: cannot make a temporary folder");
            return 1;
        }
        tempFolder = pattern;
        for (const int side : {1000, 2000}) {
            const std::string label = std::to_string(side) + "x" + std::to_string(side) + "x3";
            const std::string path = (tempFolder / ("grid_" + label + ".txt")).string();
            if (!tv::bench::WriteGridFile(path, side, side, 3)) {
                std::fprintf(stderr, "bench_read: cannot write %s\n", path.c_str());
                return 1;
            }
            Register(label, path);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The path is empty when the user named a data file, so only the folder made above is removed.
    // With the error_code overload a failed removal does not throw.
    if (!tempFolder.empty()) {
        std::error_code ignored;
        fs::remove_all(tempFolder, ignored);
    }
    return 0;
}

// Reading speed of map data files.
//
//   bench_read [benchmark flags] [DATA_FILE]
//
// Without DATA_FILE a 2000 x 2000 grid of 3 values (~130 MB) is written to a
// temporary folder first and removed at the end. Three measurements on the
// same text: ReadMapData from the file, ParseMapData on the text in memory,
// and the baseline that only splits the text into tokens and converts each
// one with std::from_chars, which the parser is to come close to.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "grid_file.h"
#include "map/map_reader.h"

namespace {

namespace fs = std::filesystem;

std::string LoadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SetRates(benchmark::State& state, std::size_t bytes, std::int64_t cells)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
    state.counters["cells"] = benchmark::Counter(static_cast<double>(cells),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void ReadFile(benchmark::State& state, const std::string& path, std::size_t bytes)
{
    std::int64_t cells = 0;
    for (auto _ : state) {
        const tv::MapReadResult result = tv::ReadMapData(path);
        if (result.status != tv::MapReadStatus::Ok) {
            state.SkipWithError(("cannot read the data file: " + result.error).c_str());
            return;
        }
        cells = result.model.CellCount;
        benchmark::DoNotOptimize(result.model.Values.data());
    }
    SetRates(state, bytes, cells);
}

void ParseText(benchmark::State& state, const std::string& text)
{
    std::int64_t cells = 0;
    for (auto _ : state) {
        const tv::MapReadResult result = tv::ParseMapData(text, "bench.txt");
        if (result.status != tv::MapReadStatus::Ok) {
            state.SkipWithError(("cannot parse the data file: " + result.error).c_str());
            return;
        }
        cells = result.model.CellCount;
        benchmark::DoNotOptimize(result.model.Values.data());
    }
    SetRates(state, text.size(), cells);
}

// The floor: find each token (bytes of code 32 or less separate them) and
// convert it as a float, with no structure, checks or storage.
void TokenizeBaseline(benchmark::State& state, const std::string& text, std::int64_t cells)
{
    for (auto _ : state) {
        const char* p = text.data();
        const char* const end = p + text.size();
        float sum = 0.0f;
        std::size_t tokens = 0;
        while (p != end) {
            while (p != end && static_cast<unsigned char>(*p) <= 32)
                ++p;
            const char* start = p;
            while (p != end && static_cast<unsigned char>(*p) > 32)
                ++p;
            if (start == p)
                break;
            float value = 0.0f;
            std::from_chars(start, p, value);
            sum += value;
            ++tokens;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(tokens);
    }
    SetRates(state, text.size(), cells);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc > 2) {
        std::fprintf(stderr, "usage: bench_read [benchmark flags] [DATA_FILE]\n");
        return 2;
    }

    fs::path tempFolder;
    std::string path;
    if (argc == 2) {
        path = argv[1];
    } else {
        std::string pattern = (fs::temp_directory_path() / "tessaview-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("bench_read: cannot make a temporary folder");
            return 1;
        }
        tempFolder = pattern;
        path = (tempFolder / "grid_2000x2000.txt").string();
        if (!tv::bench::WriteGridFile(path, 2000, 2000, 3)) {
            std::fprintf(stderr, "bench_read: cannot write %s\n", path.c_str());
            return 1;
        }
    }

    // Also the warm-up: the first read of a fresh file runs markedly slower.
    const tv::MapReadResult probe = tv::ReadMapData(path);
    if (probe.status != tv::MapReadStatus::Ok) {
        std::fprintf(stderr, "bench_read: %s\n", probe.status == tv::MapReadStatus::CannotOpen
                                                      ? "cannot open the data file"
                                                      : probe.error.c_str());
        return 1;
    }
    const std::int64_t cells = probe.model.CellCount;
    const std::string text = LoadText(path);

    benchmark::RegisterBenchmark("ReadMapData/file", ReadFile, path, text.size())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ParseMapData/memory", ParseText, text)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Baseline/tokenize+from_chars", TokenizeBaseline, text, cells)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (!tempFolder.empty()) {
        std::error_code ignored;
        fs::remove_all(tempFolder, ignored);
    }
    return 0;
}

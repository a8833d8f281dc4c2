// How the time to read a netCDF file grows with its number of variables:
//
//   bench_raster_listing [VARIABLES [RUNS]]     (default 10000 variables, 5 runs)
//
// Writes a classic netCDF file of VARIABLES small variables on one 3 x 2
// grid, then reads it as the program does (100 items kept, the rest
// counted) and prints the median of RUNS reads, beside the same for a tenth
// of the variables. Variables all on one grid and of one type are read as
// bands of one dataset; with one on another grid they are variables of
// their own, listed through the netCDF library from 1,000 on (GDAL's own
// list grows with the square of their number), and each of the 100 read is
// opened on its own.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "map/raster_reader.h"

namespace {

// A classic netCDF file written byte by byte (GDAL's writer takes minutes
// for ten thousand variables): dimensions y = 2 and x = 3, then VARIABLES
// float variables v0, v1, ... on them, each holding 1 .. 6.
bool WriteManyVariables(const std::string& path, int variables, bool oddOne)
{
    std::string header = "CDF\x01";
    const auto int32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            header += char(v >> shift & 0xFF);
    };
    const auto name = [&](const std::string& text) {
        int32(std::uint32_t(text.size()));
        header += text;
        header.append((4 - text.size() % 4) % 4, '\0');
    };
    int32(0);              // records
    int32(0x0A), int32(2); // two dimensions
    name("y"), int32(2);
    name("x"), int32(3);
    int32(0), int32(0); // no global attributes
    int32(0x0B), int32(std::uint32_t(variables));
    // Each variable's entry ends with its data's offset: the header's size
    // is known once every entry's length is.
    std::size_t entries = 0;
    for (int v = 0; v < variables; ++v) {
        const std::size_t n = std::to_string(v).size() + 1;
        entries += 4 + n + (4 - n % 4) % 4 + 4 + 8 + 8 + 4 + 4 + 4;
    }
    const std::size_t dataStart = header.size() + entries;
    for (int v = 0; v < variables; ++v) {
        name("v" + std::to_string(v));
        if (oddOne && v == variables - 1)
            int32(2), int32(1), int32(0); // on x, y: another grid
        else
            int32(2), int32(0), int32(1); // on y, x
        int32(0), int32(0);           // no attributes
        int32(5);                     // float
        int32(24);
        int32(std::uint32_t(dataStart + std::size_t(v) * 24));
    }
    std::string data;
    for (const float f : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        for (int shift = 24; shift >= 0; shift -= 8)
            data += char(bits >> shift & 0xFF);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    for (int v = 0; ok && v < variables; ++v)
        ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    return std::fclose(file) == 0 && ok;
}

double MedianSeconds(const std::string& path, int runs)
{
    std::vector<double> seconds;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const tv::RasterReadResult result = tv::ReadRasterFile(path, "many.nc");
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (result.status != tv::RasterReadStatus::Ok) {
            std::fprintf(stderr, "%s\n", result.error.c_str());
            std::exit(1);
        }
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int variables = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    if (variables < 10 || runs < 1) {
        std::fprintf(stderr, "usage: bench_raster_listing [VARIABLES >= 10 [RUNS]]\n");
        return 2;
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tv_bench_listing_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::printf("%-44s %10s\n", "netCDF file", "seconds");
    for (const bool oddOne : {false, true})
        for (const int n : {variables / 10, variables}) {
            const std::string path = (dir / ("many" + std::to_string(n) + ".nc")).string();
            if (!WriteManyVariables(path, n, oddOne)) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%6d variables (%5.0f kB)%-16s %10.3f\n", n,
                        double(std::filesystem::file_size(path)) / 1e3,
                        oddOne ? ", one elsewhere" : "", MedianSeconds(path, runs));
        }
    std::filesystem::remove_all(dir);
    return 0;
}

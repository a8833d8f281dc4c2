// Reads one raster as the program does, in a process of its own, and
// prints the model: the raster tests compare it with GDAL's own reading.
// Alone, the reader registers only its own drivers, as in the program; in a
// test process GDAL has all of its drivers registered already.
//
//   raster_read_alone PATH   ->   status, error, note, reader, grid, names, cells

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "map/raster_reader.h"

namespace {

std::string OneLine(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: raster_read_alone PATH\n");
        return 2;
    }
    const tv::RasterReadResult r = tv::ReadRasterFile(argv[1], "file");
    const tv::MapModel& m = r.model;
    std::printf("status %d\nerror %s\nnote %s\nreader %s\n", int(r.status),
                OneLine(r.error).c_str(), OneLine(r.note).c_str(), m.Source.Reader.c_str());
    std::printf("grid %d %d %d\n", m.MaxColumn, m.MaxRow, m.VarCount);
    for (int n = 1; n <= m.VarCount; ++n)
        std::printf("name %s\n", m.MapNames[std::size_t(n)].c_str());
    for (int row = 0; row <= m.MaxRow && m.VarCount > 0; ++row)
        for (int column = 0; column <= m.MaxColumn; ++column) {
            const float* cell = m.Cell(row, column);
            if (cell == nullptr)
                continue;
            std::printf("cell %d %d", row, column);
            for (int p = 0; p < m.VarCount; ++p) {
                std::uint32_t bits = 0;
                std::memcpy(&bits, cell + p, sizeof bits);
                std::printf(" %08x", unsigned(bits));
            }
            std::printf("\n");
        }
    return 0;
}

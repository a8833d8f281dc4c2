// The raster path on any bytes, as users reach it: written to a file and
// read by ReadDataFile, so through the raster reader program in its sandbox.
// Whatever GDAL makes of the bytes, even dying, the program gets either a
// whole model or one message naming the file. The VRT source checks, our own
// code in the reader, also run here, where the fuzzer sees what they cover.
//
// The first byte picks the file's suffix (some drivers look at it); the
// rest are the file's bytes. Beside it lies tile.asc, a 3 x 2 ASCII grid,
// for VRTs to name.

#include <cmath>
#include <fstream>
#include <string>

#include "fuzz_target.h"
#include "map/data_file.h"
#include "map/raster_process.h"
#include "raster_reader/vrt_sources.h"

namespace tv {
namespace {

const char* const kSuffixes[] = {"tif", "nc", "h5", "grb2", "asc", "vrt", "xyz", "dat"};

void CheckModel(const MapModel& m, const std::string& where)
{
    FUZZ_CHECK(m.VarCount >= 1 && m.VarCount <= kMaxMapItems, where);
    FUZZ_CHECK(m.Cells.size() == std::size_t(m.GridRows()) * std::size_t(m.GridColumns()), where);
    for (int p = 1; p <= m.VarCount; ++p)
        FUZZ_CHECK(std::isfinite(m.VarMinimum[p]) && m.VarMinimum[p] < m.VarMaximum[p], where);
    for (const std::uint32_t at : m.Cells)
        FUZZ_CHECK(at == kEmptyCell || at + m.ValuesPerCell() <= m.Values.size(), where);
}

} // namespace
} // namespace tv

namespace {

// Once, before the first input, for libFuzzer and the replay alike.
bool Prepare()
{
    tv::fuzz::UseCLocale();
#ifdef TV_RASTER_READER
    ::setenv("TESSAVIEW_RASTER_READER", TV_RASTER_READER, 0);
#endif
    // Inside libFuzzer's own ten seconds an input.
    tv::SetRasterReaderLimits({5, std::uint64_t{2} << 30});
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool prepared = Prepare();
    static tv::fuzz::ScratchFolder scratch;
    (void)prepared;
    // A tile the VRTs of the corpus take their pixels from.
    static const bool tile = [] {
        std::ofstream((scratch.Path() / "tile.asc").string())
            << "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n4 5 6\n";
        return true;
    }();
    (void)tile;
    if (size == 0)
        return 0;
    const std::string name =
        std::string("input.") + tv::kSuffixes[data[0] % std::size(tv::kSuffixes)];
    const std::string path = (scratch.Path() / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));

    const std::string refusal = tv::VrtSourceRefusal(path, name);
    FUZZ_CHECK(refusal.empty() || refusal.rfind(name + ": ", 0) == 0, refusal);
    FUZZ_CHECK(refusal.find('\n') == std::string::npos, refusal);

    const tv::DataFileRead read = tv::ReadDataFile(path);
    switch (read.read.status) {
    case tv::MapReadStatus::Ok:
        tv::CheckModel(read.read.model, name);
        break;
    case tv::MapReadStatus::Malformed: {
        const std::string& error = read.read.error;
        FUZZ_CHECK(error.find(name) != std::string::npos, "the message names no file: " + error);
        FUZZ_CHECK(error.find("took longer") == std::string::npos, "a read hung: " + error);
        FUZZ_CHECK(read.read.model.VarCount == 0, error);
        break;
    }
    case tv::MapReadStatus::CannotOpen:
        FUZZ_CHECK(false, "a file just written cannot be opened");
    }
    return 0;
}

#include "map/grid_source.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace tv {

namespace {
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kLeastBudgetMiB = 1;

std::uint64_t PhysicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0)
        return std::uint64_t{4} << 30;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}
} // namespace

namespace {
GridOpener& Opener()
{
    static GridOpener opener;
    return opener;
}
} // namespace

void SetGridOpener(GridOpener opener)
{
    Opener() = std::move(opener);
}

std::unique_ptr<GridSource> OpenGridSource(const std::string& path, std::string_view shownName,
                                           std::string* error)
{
    if (Opener())
        return Opener()(path, shownName, error);
    if (error)
        *error = std::string(shownName) + ": no raster reader to read it a window at a time";
    return nullptr;
}

MapModel ModelShellOf(const GridInfo& info, int maxBands)
{
    MapModel model;
    model.VarCount = std::clamp(info.Bands, 0, std::max(maxBands, 0));
    model.MaxColumn = info.Columns + 1;
    model.MaxRow = info.Rows + 1;
    const auto slots = static_cast<std::size_t>(model.VarCount) + 1;
    model.MapValueIndex.resize(slots);
    model.MapNames.resize(slots);
    model.VarMinimum.assign(slots, 0.0f);
    model.VarMaximum.assign(slots, 1.0f);
    for (int n = 1; n <= model.VarCount; ++n) {
        model.MapValueIndex[n] = n;
        if (static_cast<std::size_t>(n) < info.Names.size())
            model.MapNames[n] = info.Names[n];
    }
    model.CellRows.assign(1, 0);
    model.CellColumns.assign(1, 0);
    model.Source = info.Source;
    return model;
}

MapModel StripShellOf(const MapModel& shell)
{
    MapModel strip;
    strip.VarCount = shell.VarCount;
    strip.MaxColumn = shell.MaxColumn;
    strip.MaxRow = 1;
    strip.MapValueIndex = shell.MapValueIndex;
    strip.MapNames = shell.MapNames;
    strip.VarMinimum = shell.VarMinimum;
    strip.VarMaximum = shell.VarMaximum;
    strip.CellRows.assign(1, 0);
    strip.CellColumns.assign(1, 0);
    strip.Cells.assign(static_cast<std::size_t>(strip.GridRows()) * strip.GridColumns(),
                       kEmptyCell);
    return strip;
}

std::uint64_t MemoryBudgetBytes()
{
    if (const char* text = std::getenv("TESSAVIEW_MEMORY"); text && *text) {
        std::uint64_t mib = 0;
        const char* end = text + std::strlen(text);
        const auto [at, error] = std::from_chars(text, end, mib);
        // A value that is no count of MiB is as if unset, as TESSAVIEW_THREADS is.
        if (error == std::errc() && at == end && mib >= kLeastBudgetMiB && mib < (kMiB << 20))
            return mib * kMiB;
    }
    return PhysicalMemory() / 4;
}

std::uint64_t WholeGridBytes(std::int64_t columns, std::int64_t rows, int bands, int pixelScale)
{
    const auto cells =
        static_cast<std::uint64_t>(columns + 2) * static_cast<std::uint64_t>(rows + 2);
    const auto scale = static_cast<std::uint64_t>(std::max(pixelScale, 1));
    const std::uint64_t values = cells * 4 * static_cast<std::uint64_t>(std::max(bands, 1));
    const std::uint64_t index = cells * 4;
    const std::uint64_t picture = cells * scale * scale * 4;
    return values + index + picture;
}

} // namespace tv

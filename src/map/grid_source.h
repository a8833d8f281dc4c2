#pragma once
// A grid too large to hold whole, read a window at a time: a raster kept
// open in the raster reader, or anything else that can answer the same
// requests. Plain C++; one request at a time, from any one thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "map/map_model.h"

namespace tv {

struct GridInfo {
    int Columns = 0; // the raster's pixels across: the model's MaxColumn - 1
    int Rows = 0;
    int Bands = 0;                  // the items, 1..Bands
    std::vector<std::string> Names; // [1..Bands], as a whole read names them
    DataSource Source;
    std::string Note; // what a whole read would leave out and say so, else empty
};

class GridSource {
public:
    virtual ~GridSource() = default;
    virtual const GridInfo& Info() const = 0;
    // The window of `cols` x `rows` pixels from (col0, row0) of band `band`
    // (1-based) into `out`, outCols x outRows values row by row: every pixel
    // when the sizes agree, else a reduced reading (an overview or a
    // decimated read). NaN where there is no data.
    virtual bool ReadWindow(int band, int col0, int row0, int cols, int rows, int outCols,
                            int outRows, float* out, std::string* error) = 0;
    // Each band's least and greatest value with data ([1..Bands]; lo > hi
    // for a band without any), exact: a pass over the whole grid.
    virtual bool Ranges(std::vector<float>& minimum, std::vector<float>& maximum,
                        std::string* error) = 0;
};

// Opens `path` to be read a window at a time; nullptr with `error` set when
// it cannot (not a raster, or no raster reader). The raster reader's
// session unless another opener was set (tests set an in-process one; an
// empty function puts the default back).
using GridOpener = std::function<std::unique_ptr<GridSource>(
    const std::string& path, std::string_view shownName, std::string* error)>;
void SetGridOpener(GridOpener opener);
std::unique_ptr<GridSource> OpenGridSource(const std::string& path, std::string_view shownName,
                                           std::string* error = nullptr);

// A model of the grid's items, names, size and source without a cell: what
// the window shows of a grid it reads a window at a time. At most
// `maxBands` items; the ranges 0 to 1 until they are known.
MapModel ModelShellOf(const GridInfo& info, int maxBands);

// The shell but one row: its picture's rows below the grid are those of the
// whole picture, at the same width and with the same labels.
MapModel StripShellOf(const MapModel& shell);

// The window's memory budget in bytes: TESSAVIEW_MEMORY (MiB, a whole
// number from 1 on) when set, else a quarter of the machine's memory.
std::uint64_t MemoryBudgetBytes();

// What holding a raster whole costs the window: its values and grid index
// and the picture at `pixelScale` pixels a cell.
std::uint64_t WholeGridBytes(std::int64_t columns, std::int64_t rows, int bands, int pixelScale);

} // namespace tv

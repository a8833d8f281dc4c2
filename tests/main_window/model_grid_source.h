#pragma once
// A grid source over a model held in the test: the window's reading a
// window at a time without the raster reader. A reduced window takes each
// output pixel from the source pixel under its middle, as GDAL's nearest
// reading does.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "map/data_file.h"
#include "map/grid_source.h"

namespace tv::testing {

class ModelGridSource : public GridSource {
public:
    explicit ModelGridSource(MapModel model) : model_(std::move(model))
    {
        info_.Columns = model_.MaxColumn - 1;
        info_.Rows = model_.MaxRow - 1;
        info_.Bands = model_.VarCount;
        info_.Names = model_.MapNames;
        info_.Source = model_.Source;
    }
    const GridInfo& Info() const override { return info_; }
    bool ReadWindow(int band, int col0, int row0, int cols, int rows, int outCols, int outRows,
                    float* out, std::string* error) override
    {
        ++reads;
        if (band < 1 || band > info_.Bands || col0 < 0 || row0 < 0 || cols < 1 || rows < 1
            || col0 + cols > info_.Columns || row0 + rows > info_.Rows) {
            if (error)
                *error = "window outside the grid";
            return false;
        }
        for (int j = 0; j < outRows; ++j) {
            const int y = row0 + static_cast<int>(std::floor((j + 0.5) * rows / outRows));
            for (int i = 0; i < outCols; ++i) {
                const int x = col0 + static_cast<int>(std::floor((i + 0.5) * cols / outCols));
                *out++ = Value(band, x, y);
            }
        }
        return true;
    }
    bool Ranges(std::vector<float>& minimum, std::vector<float>& maximum, std::string*) override
    {
        minimum.assign(static_cast<std::size_t>(info_.Bands) + 1,
                       std::numeric_limits<float>::infinity());
        maximum.assign(minimum.size(), -std::numeric_limits<float>::infinity());
        for (int b = 1; b <= info_.Bands; ++b)
            for (int y = 0; y < info_.Rows; ++y)
                for (int x = 0; x < info_.Columns; ++x)
                    if (const float v = Value(b, x, y); std::isfinite(v)) {
                        minimum[b] = std::min(minimum[b], v);
                        maximum[b] = std::max(maximum[b], v);
                    }
        return true;
    }
    float Value(int band, int x, int y) const
    {
        const float* cell = model_.Cell(y + 1, x + 1);
        return cell ? cell[band - 1] : std::numeric_limits<float>::quiet_NaN();
    }
    int reads = 0;

private:
    MapModel model_;
    GridInfo info_;
};

// Every raster opened a window at a time through a model of its whole read.
inline void OpenGridsFromWholeReads()
{
    SetGridOpener([](const std::string& path, std::string_view,
                     std::string* error) -> std::unique_ptr<GridSource> {
        DataFileRead data = ReadDataFile(path);
        if (data.read.status != MapReadStatus::Ok) {
            if (error)
                *error = data.read.error;
            return nullptr;
        }
        return std::make_unique<ModelGridSource>(std::move(data.read.model));
    });
}

} // namespace tv::testing

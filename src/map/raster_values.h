#pragma once
// The values of a raster's bands read into the model: every pixel as GDAL's
// whole-band read gives it, a hole where GDAL's mask for the band marks it
// invalid (a per-dataset mask, an alpha band), where it equals the band's
// no-data value or is NaN or infinite; signed bytes read signed; packed
// values unpacked. Part of the raster reader (see raster_open.h).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gdal_priv.h>

#include "map/map_model.h"
#include "map/raster_open.h"

namespace tv::raster {

struct BandRef {
    GDALRasterBand* band;
    std::size_t source; // index into the sources opened
    std::string name;
};

// The size checks of a map data file's header, before a pixel is read.
void CheckSize(int columns, int rows, int bands, std::string_view displayName);

// Fills the model's Values densely, pixel-major (the values of pixel i at
// i * bands), NaN where there is no data, then keeps the cells with data.
class DenseValues {
public:
    DenseValues(MapModel& model, int columns, int rows, int bands);

    // The bands of one dataset, at value positions first + 1 .. first + count.
    void Read(GDALDataset& dataset, const std::vector<BandRef>& refs, int first, int count,
              std::string_view displayName, ErrorCatcher& errors);

    // Why a position's values cannot be held as 32-bit reals, by position
    // (0-based); empty for the positions held.
    const std::vector<std::string>& Unheld() const { return unheld_; }
    // The first of them as a refusal: "pixel x, y of band n holds v, which
    // is too large for a 32-bit real".
    const std::string& Refusal() const { return refusal_; }

    // Drops the positions that cannot be held and the pixels without data;
    // sets the grid, the cells and the ranges of the positions kept.
    void Finish();

private:
    struct Rule;
    float Take(double raw, const Rule& rule, float& lo, float& hi, int position, int y0,
               std::size_t i);
    bool HasData(const float* cell, std::size_t count) const;

    MapModel& m_;
    int columns_, rows_, bands_;
    std::vector<float> minimum_, maximum_;
    std::vector<std::string> unheld_;
    std::string refusal_;
};

} // namespace tv::raster

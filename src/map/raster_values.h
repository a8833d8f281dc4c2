#pragma once
// The values of a raster's bands read into the model: every pixel as GDAL's
// whole-band read gives it, a hole where GDAL's mask for the band marks it
// invalid (a per-dataset mask, an alpha band), where it equals the band's
// no-data value or is NaN or infinite; signed bytes read signed; packed
// values unpacked. Part of the raster reader (see raster_open.h).

#include <atomic>
#include <cstddef>
#include <cstdint>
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

// How one band's raw values become the model's: what marks no data, the
// packing, signed bytes. `mask` is left for the reader to set.
struct ValueRule {
    enum class NoData { None, Exact, Float, Double } noDataKind = NoData::None;
    double noData = 0;
    float noDataFloat = 0;
    double scale = 1;
    double offset = 0;
    bool signedByte = false;
    int mask = -1; // index of the band's mask among those read, or -1

    bool IsNoData(double raw) const;
    bool Plain() const { return scale == 1.0 && offset == 0.0; }
    // The value a raw one stands for, NaN when it holds no data; `tooLarge`
    // set (and NaN given) when a 32-bit real cannot hold it.
    float Value(double raw, bool& tooLarge) const;
};
ValueRule RuleOf(GDALRasterBand& band);
// The mask read for a band beside its values, or nullptr when its no-data
// value (or nothing) says all a mask would.
GDALRasterBand* MaskToRead(GDALRasterBand& band);

// Cells [x0, x0 + w) x [y0, y0 + h) of one band into `out` (outW x outH,
// row-major), as the whole read takes them: full resolution when the sizes
// agree, else GDAL's own reading at the smaller size (overviews where the file
// has them). Fails (raster_open.h) when GDAL cannot read them or one holds a
// value too large for a 32-bit real; `number` is the band's, from 1.
void ReadBandWindow(GDALRasterBand& band, int number, int x0, int y0, int w, int h, int outW,
                    int outH, float* out, std::string_view displayName, ErrorCatcher& errors);

// Told how many values a read holds before its first pixel is read: the
// raster reader program readies the memory its result goes into meanwhile.
inline std::atomic<void (*)(std::uint64_t values)> valuesCounted{nullptr};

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
    using Rule = ValueRule;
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

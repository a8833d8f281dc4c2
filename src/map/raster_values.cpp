#include "map/raster_values.h"

#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <tuple>

#include "map/map_reader.h"
#include "map/picture_size.h"

namespace tv::raster {
namespace {

std::uint64_t PhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::uint64_t{4} << 30;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

bool IsSignedByte(GDALRasterBand& band)
{
    if (band.GetRasterDataType() != GDT_Byte)
        return false;
    const char* type = band.GetMetadataItem("PIXELTYPE", "IMAGE_STRUCTURE");
    return type != nullptr && EqualNoCase(type, "SIGNEDBYTE");
}

} // namespace

void CheckSize(int columns, int rows, int bands, std::string_view displayName)
{
    const std::string at = std::string(displayName) + ": ";
    if (columns < 1 || columns > kMaxGridSide)
        Fail(at + "the grid has " + std::to_string(columns) + " columns; there must be 1 to "
             + std::to_string(kMaxGridSide));
    if (rows < 1 || rows > kMaxGridSide)
        Fail(at + "the grid has " + std::to_string(rows) + " rows; there must be 1 to "
             + std::to_string(kMaxGridSide));
    const std::string gridText =
        "a grid of " + std::to_string(columns) + " columns by " + std::to_string(rows) + " rows";
    const std::uint64_t gridEntries = std::uint64_t(columns + 2) * std::uint64_t(rows + 2);
    if (gridEntries * sizeof(std::uint32_t) > PhysicalMemoryBytes() / 4)
        Fail(at + gridText + " is too large for this machine's memory");
    if (!PictureFits(PictureWidth(columns + 1, 1), PictureHeight(rows + 1, 1, kMaxTextHeight)))
        Fail(at + gridText + " is too large to draw, even at 1 pixel per cell");
    const std::uint64_t values =
        std::uint64_t(columns) * std::uint64_t(rows) * std::uint64_t(bands);
    if (values >= std::uint64_t(kEmptyCell)
        || (gridEntries + values) * sizeof(float) > PhysicalMemoryBytes() / 2)
        Fail(at + "the values of " + std::to_string(bands) + " bands on " + gridText
             + " are too large for this machine's memory");
}

// How one band's raw values become the model's.
struct DenseValues::Rule {
    enum class NoData { None, Exact, Float, Double } noDataKind = NoData::None;
    double noData = 0;
    float noDataFloat = 0;
    double scale = 1;
    double offset = 0;
    bool signedByte = false;
    int mask = -1; // index of the band's mask among those read, or -1

    // No data as GDAL's no-data mask tells it: real types within its
    // tolerance, whole numbers exactly.
    bool IsNoData(double raw) const
    {
        switch (noDataKind) {
        case NoData::None:
            return false;
        case NoData::Exact:
            return raw == noData;
        case NoData::Float:
            return ARE_REAL_EQUAL(float(raw), noDataFloat);
        case NoData::Double:
            return ARE_REAL_EQUAL(raw, noData);
        }
        return false;
    }
    bool Plain() const { return scale == 1.0 && offset == 0.0; }
};

DenseValues::DenseValues(MapModel& model, int columns, int rows, int bands)
    : m_(model), columns_(columns), rows_(rows), bands_(bands)
{
    m_.Values.resize(std::size_t(columns) * std::size_t(rows) * std::size_t(bands));
    minimum_.assign(std::size_t(bands), std::numeric_limits<float>::infinity());
    maximum_.assign(std::size_t(bands), -std::numeric_limits<float>::infinity());
    unheld_.assign(std::size_t(bands), std::string());
}

void DenseValues::Read(GDALDataset& dataset, const std::vector<BandRef>& refs, int first, int count,
                       std::string_view displayName, ErrorCatcher& errors)
{
    std::vector<Rule> rules;
    std::vector<int> bandNumbers;
    std::vector<GDALRasterBand*> masks; // each mask once: a per-dataset mask serves every band
    bool allFloat = true;
    int blockRows = 1;
    for (int b = 0; b < count; ++b) {
        GDALRasterBand& band = *refs[std::size_t(first + b)].band;
        Rule rule;
        int has = 0;
        const double noData = band.GetNoDataValue(&has);
        const GDALDataType type = band.GetRasterDataType();
        if (has != 0 && !std::isnan(noData)) {
            rule.noData = noData;
            if (type == GDT_Float32) {
                if (std::fabs(noData) <= double(FLT_MAX)) {
                    rule.noDataKind = Rule::NoData::Float;
                    rule.noDataFloat = float(noData);
                }
            } else if (type == GDT_Float64) {
                rule.noDataKind = Rule::NoData::Double;
            } else {
                rule.noDataKind = Rule::NoData::Exact;
            }
        }
        int hasScale = 0, hasOffset = 0;
        const double scale = band.GetScale(&hasScale);
        const double offset = band.GetOffset(&hasOffset);
        rule.scale = hasScale ? scale : 1.0;
        rule.offset = hasOffset ? offset : 0.0;
        rule.signedByte = IsSignedByte(band);
        // A no-data mask says no more than the no-data value does; any
        // other (a mask of the file's own, an alpha band) is read.
        const int flags = band.GetMaskFlags();
        if ((flags & GMF_ALL_VALID) == 0 && flags != GMF_NODATA) {
            if (GDALRasterBand* mask = band.GetMaskBand()) {
                const auto at = std::find(masks.begin(), masks.end(), mask);
                rule.mask = int(at - masks.begin());
                if (at == masks.end())
                    masks.push_back(mask);
            }
        }
        rules.push_back(rule);
        bandNumbers.push_back(band.GetBand());
        allFloat = allFloat && type == GDT_Float32;
        int blockX = 0, blockY = 0;
        band.GetBlockSize(&blockX, &blockY);
        blockRows = std::max(blockRows, blockY);
    }
    // Float32 bands are read straight into the model; any other type
    // through doubles, so that its no-data value compares exactly.
    const std::size_t rowValues = std::size_t(columns_) * std::size_t(count);
    std::size_t stripRows =
        std::max<std::size_t>(1, (std::size_t{1} << 20) / (rowValues * sizeof(double)));
    if (std::size_t(blockRows) <= std::size_t(rows_)) // whole blocks, each read once
        stripRows =
            std::max<std::size_t>(1, stripRows / std::size_t(blockRows)) * std::size_t(blockRows);
    stripRows = std::min(stripRows, std::size_t(rows_));
    std::vector<double> strip(allFloat ? 0 : rowValues * stripRows);
    std::vector<std::vector<GByte>> maskRows(masks.size(),
                                             std::vector<GByte>(std::size_t(columns_) * stripRows));
    const GSpacing B = bands_;
    // The strips are read one after the other with GDAL's block cache kept:
    // dropping it between strips makes some decoders (old-style JPEG in
    // TIFF) start again and give rows twice.
    for (int y0 = 0; y0 < rows_; y0 += int(stripRows)) {
        const int h = std::min(int(stripRows), rows_ - y0);
        float* out = m_.Values.data()
                   + std::size_t(y0) * std::size_t(columns_) * std::size_t(bands_)
                   + std::size_t(first);
        errors.Clear();
        const CPLErr read =
            allFloat ? dataset.RasterIO(GF_Read, 0, y0, columns_, h, out, columns_, h, GDT_Float32,
                                        count, bandNumbers.data(), B * GSpacing(sizeof(float)),
                                        B * GSpacing(columns_) * GSpacing(sizeof(float)),
                                        GSpacing(sizeof(float)), nullptr)
                     : dataset.RasterIO(GF_Read, 0, y0, columns_, h, strip.data(), columns_, h,
                                        GDT_Float64, count, bandNumbers.data(),
                                        GSpacing(count) * GSpacing(sizeof(double)),
                                        GSpacing(rowValues) * GSpacing(sizeof(double)),
                                        GSpacing(sizeof(double)), nullptr);
        bool readOk = read == CE_None;
        for (std::size_t k = 0; readOk && k < masks.size(); ++k)
            readOk = masks[k]->RasterIO(GF_Read, 0, y0, columns_, h, maskRows[k].data(), columns_,
                                        h, GDT_Byte, 0, 0, nullptr)
                  == CE_None;
        if (!readOk)
            Fail(std::string(displayName) + ": GDAL cannot read rows " + std::to_string(y0 + 1)
                 + " to " + std::to_string(y0 + h) + errors.Why());
        const std::size_t pixels = std::size_t(columns_) * std::size_t(h);
        for (int b = 0; b < count; ++b) {
            const Rule& rule = rules[std::size_t(b)];
            const int position = first + b;
            float lo = minimum_[std::size_t(position)], hi = maximum_[std::size_t(position)];
            const GByte* mask = rule.mask < 0 ? nullptr : maskRows[std::size_t(rule.mask)].data();
            float* o = out + b;
            if (allFloat) {
                // Most values are plain and valid: only the others go the long way.
                const bool plain =
                    rule.Plain() && rule.noDataKind == Rule::NoData::None && mask == nullptr;
                for (std::size_t i = 0; i < pixels; ++i, o += bands_) {
                    const float v = *o;
                    if (plain && std::isfinite(v)) {
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    } else if (mask != nullptr && mask[i] == 0) {
                        *o = std::numeric_limits<float>::quiet_NaN();
                    } else {
                        *o = Take(v, rule, lo, hi, position, y0, i);
                    }
                }
            } else {
                const double* in = strip.data() + b;
                for (std::size_t i = 0; i < pixels; ++i, o += bands_, in += count)
                    *o = mask != nullptr && mask[i] == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                         : Take(*in, rule, lo, hi, position, y0, i);
            }
            minimum_[std::size_t(position)] = lo;
            maximum_[std::size_t(position)] = hi;
        }
    }
}

float DenseValues::Take(double raw, const Rule& rule, float& lo, float& hi, int position, int y0,
                        std::size_t i)
{
    // GDAL reads a signed byte as its unsigned bit pattern.
    if (rule.signedByte && raw >= 128)
        raw -= 256;
    if (!std::isfinite(raw) || rule.IsNoData(raw))
        return std::numeric_limits<float>::quiet_NaN();
    // Packed values (netCDF's scale_factor and add_offset) are shown unpacked.
    const double value = rule.Plain() ? raw : raw * rule.scale + rule.offset;
    if (!(std::fabs(value) <= double(FLT_MAX))) {
        std::string& why = unheld_[std::size_t(position)];
        if (why.empty()) {
            const std::size_t x = i % std::size_t(columns_),
                              y = std::size_t(y0) + i / std::size_t(columns_);
            char text[64];
            std::snprintf(text, sizeof text, "%.17g", value);
            why = std::string("holds ") + text + " at pixel " + std::to_string(x) + ", "
                + std::to_string(y);
            if (refusal_.empty())
                refusal_ = "pixel " + std::to_string(x) + ", " + std::to_string(y) + " of band "
                         + std::to_string(position + 1) + " holds " + text
                         + ", which is too large for a 32-bit real";
        }
        return std::numeric_limits<float>::quiet_NaN();
    }
    const float f = static_cast<float>(value);
    lo = std::min(lo, f);
    hi = std::max(hi, f);
    return f;
}

bool DenseValues::HasData(const float* cell, std::size_t count) const
{
    for (std::size_t b = 0; b < count; ++b)
        if (!std::isnan(cell[b]))
            return true;
    return false;
}

void DenseValues::Finish()
{
    // The positions held, in order; the others' values are dropped from
    // every pixel as the pixels are packed.
    std::vector<std::size_t> kept;
    for (std::size_t p = 0; p < std::size_t(bands_); ++p)
        if (unheld_[p].empty())
            kept.push_back(p);
    const std::size_t B = std::size_t(bands_);
    const std::size_t K = kept.size();
    const bool all = K == B;
    float* v = m_.Values.data();
    m_.MaxColumn = columns_ + 1;
    m_.MaxRow = rows_ + 1;
    const std::size_t gridColumns = std::size_t(m_.GridColumns());
    // Every index is written once: the margin empty, then each pixel.
    m_.Cells.resize(std::size_t(m_.GridRows()) * gridColumns);
    std::fill_n(m_.Cells.data(), gridColumns, kEmptyCell);
    std::fill_n(m_.Cells.data() + std::size_t(m_.MaxRow) * gridColumns, gridColumns, kEmptyCell);
    // A raster has no cell lines to number: only the unused slot 0.
    m_.CellRows.assign(1, 0);
    m_.CellColumns.assign(1, 0);
    std::vector<float> cell(K);
    std::size_t k = 0;
    for (int y = 0; y < rows_; ++y) {
        std::uint32_t* gridRow = m_.Cells.data() + std::size_t(y + 1) * gridColumns;
        gridRow[0] = kEmptyCell;
        gridRow[columns_ + 1] = kEmptyCell;
        const std::size_t rowStart = std::size_t(y) * std::size_t(columns_);
        for (int x = 0; x < columns_; ++x) {
            const std::size_t i = rowStart + std::size_t(x);
            const float* values = v + i * B;
            if (!all) {
                for (std::size_t j = 0; j < K; ++j)
                    cell[j] = values[kept[j]];
                values = cell.data();
            }
            if (!HasData(values, K)) {
                gridRow[x + 1] = kEmptyCell;
                continue;
            }
            // k * K <= i * B: the packed values never overtake those unread.
            if (values != v + k * K)
                std::copy(values, values + K, v + k * K);
            gridRow[x + 1] = std::uint32_t(k * K);
            ++k;
        }
    }
    const std::size_t cells = k;
    m_.CellCount = std::int32_t(cells);
    m_.Values.resize(cells * K);
    m_.VarMinimum.assign(K + 1, 0.0f);
    m_.VarMaximum.assign(K + 1, 0.0f);
    for (std::size_t p = 1; p <= K; ++p)
        std::tie(m_.VarMinimum[p], m_.VarMaximum[p]) =
            DrawnRangeOf(minimum_[kept[p - 1]], maximum_[kept[p - 1]]);
}

} // namespace tv::raster

/*
 * Turns the cells of GDAL bands into 32-bit floats, with NaN where a cell holds no data. RuleOf
 * and MaskToRead settle ahead of the loops how a band's no-data value, sign, packing and mask are
 * treated, and ValueRule::Value applies the rule to a raw number. ReadBandWindow converts a window
 * of one band and fails on a value too large for a float, while DenseValues reads whole bands
 * strip by strip into a MapModel and sets such bands aside. Its Read calls must be done before
 * Finish, which packs the values and indexes them by cell.
 */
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

// Installed memory, not what is free. Where the system does not tell, 4 GiB is assumed, so that
// CheckSize still has a limit to go by.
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
    // Two more each way for the empty margin Finish lays round the pixels. A grid of 100 by 50 has
    // 102 * 52 = 5304 entries of four bytes, 21216 bytes, held against a quarter of the memory.
    const std::uint64_t gridEntries = std::uint64_t(columns + 2) * std::uint64_t(rows + 2);
    if (gridEntries * sizeof(std::uint32_t) > PhysicalMemoryBytes() / 4)
        Fail(at + gridText + " is too large for this machine's memory");
    if (!PictureFits(PictureWidth(columns + 1, 1), PictureHeight(rows + 1, 1, kMaxTextHeight)))
        Fail(at + gridText + " is too large to draw, even at 1 pixel per cell");
    // Finish stores positions in Values as 32-bit numbers, with kEmptyCell for no data, so the
    // count must stay below that mark. For 3 bands on 100 by 50 there are 15000 values, and
    // entries and values together take (5304 + 15000) * 4 = 81216 bytes.
    const std::uint64_t values =
        std::uint64_t(columns) * std::uint64_t(rows) * std::uint64_t(bands);
    if (values >= std::uint64_t(kEmptyCell)
        || (gridEntries + values) * sizeof(float) > PhysicalMemoryBytes() / 2)
        Fail(at + "the values of " + std::to_string(bands) + " bands on " + gridText
             + " are too large for this machine's memory");
}

// No data as GDAL's no-data mask tells it: real types within its
// tolerance, whole numbers exactly.
bool ValueRule::IsNoData(double raw) const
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

// The steps depend on their order: sign, no-data, unpacking, range. The no-data value is in stored
// units, so it is compared before unpacking. tooLarge is set but not cleared, so the caller starts
// it at false. A signed byte read as 200 becomes -56, and with scale 0.5 and offset 10 gives -18.
float ValueRule::Value(double raw, bool& tooLarge) const
{
    // GDAL reads a signed byte as its unsigned bit pattern.
    if (signedByte && raw >= 128)
        raw -= 256;
    if (!std::isfinite(raw) || IsNoData(raw))
        return std::numeric_limits<float>::quiet_NaN();
    // Packed values (netCDF's scale_factor and add_offset) are shown unpacked.
    const double value = Plain() ? raw : raw * scale + offset;
    // Written as a negation so that a NaN from the unpacking, which fails this comparison too, is
    // caught along with an overflow.
    if (!(std::fabs(value) <= double(FLT_MAX))) {
        tooLarge = true;
        return std::numeric_limits<float>::quiet_NaN();
    }
    return static_cast<float>(value);
}

ValueRule RuleOf(GDALRasterBand& band)
{
    ValueRule rule;
    int has = 0;
    const double noData = band.GetNoDataValue(&has);
    const GDALDataType type = band.GetRasterDataType();
    // A NaN no-data value needs no rule, as Value turns non-finite cells into NaN anyway.
    if (has != 0 && !std::isnan(noData)) {
        rule.noData = noData;
        if (type == GDT_Float32) {
            if (std::fabs(noData) <= double(FLT_MAX)) {
                rule.noDataKind = ValueRule::NoData::Float;
                rule.noDataFloat = float(noData);
            }
        } else if (type == GDT_Float64) {
            rule.noDataKind = ValueRule::NoData::Double;
        } else {
            rule.noDataKind = ValueRule::NoData::Exact;
        }
    }
    int hasScale = 0, hasOffset = 0;
    const double scale = band.GetScale(&hasScale);
    const double offset = band.GetOffset(&hasOffset);
    rule.scale = hasScale ? scale : 1.0;
    rule.offset = hasOffset ? offset : 0.0;
    rule.signedByte = IsSignedByte(band);
    return rule;
}

GDALRasterBand* MaskToRead(GDALRasterBand& band)
{
    // A no-data mask says no more than the no-data value does; any
    // other (a mask of the file's own, an alpha band) is read.
    const int flags = band.GetMaskFlags();
    // The flags are compared as a whole: GMF_NODATA joined with another flag, such as
    // GMF_PER_DATASET, counts as a different mask and is read. The band returned belongs to GDAL
    // and must not be deleted.
    if ((flags & GMF_ALL_VALID) == 0 && flags != GMF_NODATA)
        return band.GetMaskBand();
    return nullptr;
}

// Lets RasterIO resample when outW by outH differs from w by h; out needs room for outW * outH
// floats. Float32 cells land in out and are converted in place. Other types pass through raw,
// since a double keeps whole numbers that a float would round, such as 16777217.
void ReadBandWindow(GDALRasterBand& band, int number, int x0, int y0, int w, int h, int outW,
                    int outH, float* out, std::string_view displayName, ErrorCatcher& errors)
{
    const ValueRule rule = RuleOf(band);
    GDALRasterBand* mask = MaskToRead(band);
    const bool isFloat = band.GetRasterDataType() == GDT_Float32;
    const std::size_t cells = std::size_t(outW) * std::size_t(outH);
    std::vector<double> raw(isFloat ? 0 : cells);
    std::vector<GByte> maskCells(mask != nullptr ? cells : 0);
    errors.Clear();
    bool readOk =
        (isFloat ? band.RasterIO(GF_Read, x0, y0, w, h, out, outW, outH, GDT_Float32, 0, 0, nullptr)
                 : band.RasterIO(GF_Read, x0, y0, w, h, raw.data(), outW, outH, GDT_Float64, 0, 0,
                                 nullptr))
        == CE_None;
    // The mask is asked for at the same output size, so that index i means the same cell in both
    // buffers.
    if (readOk && mask != nullptr)
        readOk = mask->RasterIO(GF_Read, x0, y0, w, h, maskCells.data(), outW, outH, GDT_Byte, 0, 0,
                                nullptr)
              == CE_None;
    if (!readOk)
        Fail(std::string(displayName) + ": GDAL cannot read rows " + std::to_string(y0 + 1) + " to "
             + std::to_string(y0 + h) + " of band " + std::to_string(number) + errors.Why());
    // Without scale, offset or no-data value, a finite float in out is already the answer; an
    // infinity still goes through Value to become NaN.
    const bool plain = isFloat && rule.Plain() && rule.noDataKind == ValueRule::NoData::None;
    for (std::size_t i = 0; i < cells; ++i) {
        if (mask != nullptr && maskCells[i] == 0) {
            out[i] = std::numeric_limits<float>::quiet_NaN();
            continue;
        }
        const double v = isFloat ? double(out[i]) : raw[i];
        if (plain && std::isfinite(out[i]))
            continue;
        bool tooLarge = false;
        out[i] = rule.Value(v, tooLarge);
        if (tooLarge) {
            char text[64];
            std::snprintf(text, sizeof text, "%.17g",
                          rule.Plain() ? v : v * rule.scale + rule.offset);
            const std::size_t x = i % std::size_t(outW), y = i / std::size_t(outW);
            Fail(std::string(displayName) + ": pixel " + std::to_string(x0 + x) + ", "
                 + std::to_string(y0 + y) + " of band " + std::to_string(number) + " holds " + text
                 + ", which is too large for a 32-bit real");
        }
    }
}

// Makes room for all values at once, a pixel's bands side by side: band position b of pixel x, y
// is at (y * columns + x) * bands + b. The model is held by reference and must outlive this
// object.
DenseValues::DenseValues(MapModel& model, int columns, int rows, int bands)
    : m_(model), columns_(columns), rows_(rows), bands_(bands)
{
    m_.Values.resize(std::size_t(columns) * std::size_t(rows) * std::size_t(bands));
    if (const auto counted = valuesCounted.load())
        counted(m_.Values.size());
    // The range starts inside out, so the first valid value becomes both ends, and a band without
    // any keeps +inf and -inf until Finish.
    minimum_.assign(std::size_t(bands), std::numeric_limits<float>::infinity());
    maximum_.assign(std::size_t(bands), -std::numeric_limits<float>::infinity());
    unheld_.assign(std::size_t(bands), std::string());
}

// Fills positions first to first + count - 1 of the pixels from the refs at the same indexes,
// whose bands must belong to dataset. Other positions are left alone, so several calls can fill
// one model group by group.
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
        Rule rule = RuleOf(band);
        const GDALDataType type = band.GetRasterDataType();
        if (GDALRasterBand* mask = MaskToRead(band)) {
            const auto at = std::find(masks.begin(), masks.end(), mask);
            rule.mask = int(at - masks.begin());
            if (at == masks.end())
                masks.push_back(mask);
        }
        rules.push_back(rule);
        bandNumbers.push_back(band.GetBand());
        // One band of another type sends the whole group through doubles, as a single RasterIO
        // call has one buffer type.
        allFloat = allFloat && type == GDT_Float32;
        int blockX = 0, blockY = 0;
        band.GetBlockSize(&blockX, &blockY);
        blockRows = std::max(blockRows, blockY);
    }
    // Float32 bands are read straight into the model; any other type
    // through doubles, so that its no-data value compares exactly.
    const std::size_t rowValues = std::size_t(columns_) * std::size_t(count);
    // About 1 MiB of doubles per strip. For 1000 columns and 4 bands a row takes 32000 bytes, so
    // 32 rows fit; blocks of 20 rows cut that to 20, and blocks of 256 raise it to 256, as a strip
    // holds at least one whole block.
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
        // The direct read steps over all bands_ values of a pixel, so other groups' slots stay
        // untouched; strip is packed with count values per pixel.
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
            // Carried over from the strips before and written back after this one, so the range
            // grows over the whole grid.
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

// Converts one value and widens the band's range. Unlike ReadBandWindow it does not fail on a
// value too large: it notes the band's first one in unheld_, which makes Finish drop the band, and
// the first of all in refusal_.
float DenseValues::Take(double raw, const Rule& rule, float& lo, float& hi, int position, int y0,
                        std::size_t i)
{
    bool tooLarge = false;
    const float f = rule.Value(raw, tooLarge);
    if (tooLarge) {
        std::string& why = unheld_[std::size_t(position)];
        if (why.empty()) {
            if (rule.signedByte && raw >= 128)
                raw -= 256;
            const double value = rule.Plain() ? raw : raw * rule.scale + rule.offset;
            // i counts from the start of the strip: with 1000 columns, y0 20 and i 2500 the pixel
            // is 500, 22.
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
        return f;
    }
    if (!std::isnan(f)) {
        lo = std::min(lo, f);
        hi = std::max(hi, f);
    }
    return f;
}

// A count of 0 gives false, so if no band was kept the whole grid ends up empty.
bool DenseValues::HasData(const float* cell, std::size_t count) const
{
    for (std::size_t b = 0; b < count; ++b)
        if (!std::isnan(cell[b]))
            return true;
    return false;
}

// Packs Values in place and builds the grid's index over it. It must run once, after the last
// Read, since the values no longer lie where Read and the loop here expect them.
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
    // Pixels take grid columns and rows from 1, leaving 0 and the last as margin; hence the + 1 on
    // x and y below.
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
            // The kept values of a pixel lie apart when a band between them is dropped, so they
            // are gathered first.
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
            // The index counts packed values, not pixels: with K 3 and pixel 1 empty, pixels 0 and
            // 2 get 0 and 3.
            gridRow[x + 1] = std::uint32_t(k * K);
            ++k;
        }
    }
    const std::size_t cells = k;
    m_.CellCount = std::int32_t(cells);
    m_.Values.resize(cells * K);
    // Slot 0 is unused, so slot p belongs to kept[p - 1]: if the second of three bands was
    // dropped, slot 2 takes its range from minimum_[2] and maximum_[2].
    m_.VarMinimum.assign(K + 1, 0.0f);
    m_.VarMaximum.assign(K + 1, 0.0f);
    for (std::size_t p = 1; p <= K; ++p)
        std::tie(m_.VarMinimum[p], m_.VarMaximum[p]) =
            DrawnRangeOf(minimum_[kept[p - 1]], maximum_[kept[p - 1]]);
}

} // namespace tv::raster

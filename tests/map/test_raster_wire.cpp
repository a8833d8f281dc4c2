// A raster read's result through the memory file: whole as written, and
// refused whole when the reader wrote it short or wrong.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "map/raster_wire.h"

namespace tv {
namespace {

// 3 columns by 2 rows, two bands, one pixel without data.
RasterReadResult SmallResult()
{
    RasterReadResult r;
    r.status = RasterReadStatus::Ok;
    r.note = "small.tif holds 3 bands; the Map menu takes the first 2.";
    MapModel& m = r.model;
    m.VarCount = 2;
    m.MaxColumn = 4;
    m.MaxRow = 3;
    m.MapValueIndex = {0, 1, 2};
    m.MapNames = {"", "Depth", "Band 2"};
    m.VarMinimum = {0, -2.5f, 1};
    m.VarMaximum = {0, 7, 1e30f};
    m.CellRows.assign(1, 0);
    m.CellColumns.assign(1, 0);
    m.Cells.assign(std::size_t(4) * 5, kEmptyCell);
    const float values[] = {-2.5f, 1, 7, NAN, 3, 1e30f, 0.25f, 2, 1, 5};
    m.Values.assign(std::begin(values), std::end(values));
    const int pixels[][2] = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 3}};
    for (std::uint32_t k = 0; k < 5; ++k)
        m.Cells[std::size_t(pixels[k][0]) * 5 + std::size_t(pixels[k][1])] = 2 * k;
    m.CellCount = 5;
    m.Source.Reader = "GTiff";
    m.Source.CrsWkt = "PROJCS[\"WGS 84 / UTM zone 33N\"]";
    m.Source.Epsg = 32633;
    m.Source.HasGeoTransform = true;
    m.Source.GeoTransform = {10, 0.5, 0, 50, 0, -0.5};
    m.Source.NoData = {std::nullopt, -9999.0, std::nullopt};
    m.Source.Categories = {{}, {"land", "sea"}, {}};
    return r;
}

std::vector<unsigned char> Written(const RasterReadResult& r)
{
    const int fd = ::memfd_create("test", MFD_CLOEXEC);
    EXPECT_TRUE(WriteRasterResult(fd, r));
    std::vector<unsigned char> bytes(std::size_t(::lseek(fd, 0, SEEK_END)));
    EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    ::close(fd);
    return bytes;
}

// `sealable`: made as the program makes it, so that the values are used in place.
std::optional<RasterReadResult> ReadBack(const std::vector<unsigned char>& bytes,
                                         bool sealable = false)
{
    const int fd = ::memfd_create("test", MFD_CLOEXEC | (sealable ? MFD_ALLOW_SEALING : 0u));
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    std::optional<RasterReadResult> r = ReadRasterResult(fd);
    ::close(fd);
    return r;
}

TEST(RasterWire, AResultComesBackWhole)
{
    for (const bool sealable : {false, true}) {
        SCOPED_TRACE(sealable ? "sealed, in place" : "copied");
        const RasterReadResult sent = SmallResult();
        const std::optional<RasterReadResult> got = ReadBack(Written(sent), sealable);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->model.Values.Borrowed(), sealable);
        const MapModel& a = got->model;
        const MapModel& b = sent.model;
        EXPECT_EQ(got->status, sent.status);
        EXPECT_EQ(got->note, sent.note);
        EXPECT_EQ(a.CellCount, b.CellCount);
        EXPECT_EQ(a.MapNames, b.MapNames);
        EXPECT_EQ(a.VarMaximum, b.VarMaximum);
        EXPECT_TRUE(std::equal(a.Cells.begin(), a.Cells.end(), b.Cells.begin(), b.Cells.end()));
        ASSERT_EQ(a.Values.size(), b.Values.size());
        EXPECT_EQ(std::memcmp(a.Values.data(), b.Values.data(), a.Values.size() * sizeof(float)),
                  0);
        EXPECT_EQ(a.Source.CrsWkt, b.Source.CrsWkt);
        EXPECT_EQ(a.Source.Epsg, b.Source.Epsg);
        EXPECT_EQ(a.Source.GeoTransform, b.Source.GeoTransform);
        EXPECT_EQ(a.Source.NoData, b.Source.NoData);
        EXPECT_EQ(a.Source.Categories, b.Source.Categories);

        RasterReadResult refused;
        refused.status = RasterReadStatus::Bad;
        refused.error =
            "x.vrt: a raw band reads \"/etc/passwd\", which lies outside the VRT's folder";
        const std::optional<RasterReadResult> message = ReadBack(Written(refused), sealable);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->status, RasterReadStatus::Bad);
        EXPECT_EQ(message->error, refused.error);
    }
}

// Values used in place lie in a file no one can change any more: not the
// reader through its descriptor, nor through a mapping made before.
TEST(RasterWire, ValuesInPlaceCannotChangeUnderTheModel)
{
    const std::vector<unsigned char> bytes = Written(SmallResult());
    const int fd = ::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    std::optional<RasterReadResult> got = ReadRasterResult(fd);
    ASSERT_TRUE(got);
    const MapModel m = got->model; // a copy shares the mapping
    got.reset();
    ASSERT_TRUE(m.Values.Borrowed());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m.Values.data()) % 4096, 0u);
    const std::vector<unsigned char> zeros(bytes.size(), 0);
    EXPECT_EQ(::pwrite(fd, zeros.data(), zeros.size(), 0), -1);
    EXPECT_EQ(::ftruncate(fd, 0), -1);
    EXPECT_EQ(::mmap(nullptr, bytes.size(), PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
    ::close(fd);
    const auto sameValues = [](const MapModel& a) {
        const NumberVector<float> b = SmallResult().model.Values;
        return a.Values.size() == b.size()
            && std::memcmp(a.Values.data(), b.data(), b.size() * sizeof(float)) == 0;
    };
    EXPECT_TRUE(sameValues(m));

    // A writer that kept the file mapped writable keeps it from being
    // sealed: the values are copied out, and later writes do not reach them.
    const int open = ::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    ASSERT_EQ(::write(open, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    void* writable = ::mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_SHARED, open, 0);
    ASSERT_NE(writable, MAP_FAILED);
    got = ReadRasterResult(open);
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->model.Values.Borrowed());
    std::memset(writable, 0, bytes.size());
    EXPECT_TRUE(sameValues(got->model));
    ::munmap(writable, bytes.size());
    ::close(open);
}

// A wide grid's cells, in runs of all and none and mixed, are numbered
// from the bit a cell as the reader numbered them; bits that do not add up
// to the values are refused.
TEST(RasterWire, AGridInOrderIsNumberedAsSent)
{
    RasterReadResult r = SmallResult();
    MapModel& m = r.model;
    m.VarCount = 1;
    m.MaxColumn = 201;
    m.MaxRow = 4;
    m.MapValueIndex = {0, 1};
    m.MapNames = {"", "Depth"};
    m.VarMinimum = {0, 0};
    m.VarMaximum = {0, 1};
    m.Source.NoData.clear();
    m.Source.Categories.clear();
    m.Cells.assign(std::size_t(5) * 202, kEmptyCell);
    m.Values.clear();
    for (std::size_t r = 1; r <= 3; ++r)
        for (std::size_t c = 1; c <= 200; ++c)
            if (r != 2 || (c % 7 != 0 && (c < 90 || c > 170))) {
                m.Cells[r * 202 + c] = std::uint32_t(m.Values.size());
                m.Values.push_back(float(r * 1000 + c));
            }
    m.CellCount = std::int32_t(m.Values.size());
    for (const bool sealable : {false, true}) {
        const std::optional<RasterReadResult> got = ReadBack(Written(r), sealable);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->model.Cells, m.Cells);
        EXPECT_EQ(got->model.Values, m.Values);
    }
    // A grid of over a million cells, numbered in parts on several threads:
    // the parts meet where they should, whatever runs cross them.
    RasterReadResult big = r;
    MapModel& b = big.model;
    b.MaxColumn = 1201;
    b.MaxRow = 1001;
    b.Cells.assign(std::size_t(1002) * 1202, kEmptyCell);
    b.Values.clear();
    for (std::size_t row = 1; row <= 1000; ++row)
        for (std::size_t c = 1; c <= 1200; ++c)
            if ((row * 7 + c / 50) % 5 != 0 && (row % 97 != 0 || c % 3 == 0)) {
                b.Cells[row * 1202 + c] = std::uint32_t(b.Values.size());
                b.Values.push_back(float(c));
            }
    b.CellCount = std::int32_t(b.Values.size());
    for (const bool sealable : {false, true}) {
        const std::optional<RasterReadResult> got = ReadBack(Written(big), sealable);
        ASSERT_TRUE(got);
        EXPECT_TRUE(got->model.Cells == b.Cells);
        EXPECT_TRUE(got->model.Values == b.Values);
    }
    // One value more than the cells take: the sizes agree, the bits do not.
    RasterReadResult spoilt = r;
    spoilt.model.Values.push_back(1);
    spoilt.model.CellCount += 1;
    EXPECT_FALSE(ReadBack(Written(spoilt), true));
}

TEST(RasterWire, EveryShortOrLongResultIsRefused)
{
    const std::vector<unsigned char> bytes = Written(SmallResult());
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(ReadBack({bytes.begin(), bytes.begin() + std::ptrdiff_t(n)}));
    }
    std::vector<unsigned char> longer = bytes;
    longer.resize(bytes.size() + 8);
    EXPECT_FALSE(ReadBack(longer));
}

// A reader subverted by its file could write a model whose numbers point
// outside it: each such model is refused, never drawn.
TEST(RasterWire, AModelThatPointsOutsideItselfIsRefused)
{
    const struct {
        const char* name;
        std::function<void(MapModel&)> spoil;
    } cases[] = {
        {"a cell past the values", [](MapModel& m) { m.Cells[6] = 10; }},
        {"a cell whose last value is past the end", [](MapModel& m) { m.Cells[6] = 9; }},
        {"a grid of the wrong size",
         [](MapModel& m) {
             m.MaxColumn = 5;
             std::swap(m.Cells[6], m.Cells[7]); // out of order: the whole index is sent
         }},
        {"an item showing no position", [](MapModel& m) { m.MapValueIndex[2] = 3; }},
        {"too few names", [](MapModel& m) { m.MapNames.pop_back(); }},
        {"an empty range", [](MapModel& m) { m.VarMaximum[1] = m.VarMinimum[1]; }},
        {"a NaN range", [](MapModel& m) { m.VarMinimum[2] = NAN; }},
        {"more items than it has names", [](MapModel& m) { m.VarCount = 3; }},
        {"values short of the cells", [](MapModel& m) { m.CellCount = 6; }},
        {"a position kept beyond the count", [](MapModel& m) { m.KeptPosition = 3; }},
        {"no-data values for other bands", [](MapModel& m) { m.Source.NoData.push_back(1.0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RasterReadResult r = SmallResult();
        c.spoil(r.model);
        EXPECT_FALSE(ReadBack(Written(r)));
        EXPECT_FALSE(ReadBack(Written(r), true));
    }
    // A refusal carries no model, whatever the reader put in it.
    RasterReadResult bad = SmallResult();
    bad.status = RasterReadStatus::Bad;
    bad.model.Cells[6] = 999;
    const std::optional<RasterReadResult> got = ReadBack(Written(bad));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->model.VarCount, 0);
    EXPECT_TRUE(got->model.Values.empty());
}

} // namespace
} // namespace tv

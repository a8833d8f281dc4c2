// Drawing in bands on several threads gives the sequential picture, and a
// picture drawn over gives a fresh one.

#include "map/map_picture.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "map/color_scales.h"
#include "map/map_picture_fixture.h"
#include "map/map_reader.h"
#include "platform/bitmap_canvas.h"
#include "platform/picture_font.h"
#include "test_printers.h"

namespace tv {
namespace {

using namespace picture_tests;

// A 37 x 23 grid with holes, runs of one value, NaN and infinities and values
// beyond the range: every path of the cell colouring.
MapModel BandTestModel()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    return GridModel(37, 23, -2.5f, 7.75f, [=](int c, int r) -> std::optional<float> {
        const int k = (c * 7 + r * 13) % 41;
        if (k == 3 || (r == 5 && c > 10))
            return std::nullopt;
        if (k == 5)
            return nan;
        if (k == 6)
            return (r % 2) ? inf : -inf;
        if (r % 4 == 0)
            return float(c / 6) * 1.5f;   // runs of equal values
        return float(std::sin(c * 0.37 + r * 1.91) * 7.0 + 2.0);
    });
}

struct BandView {
    int pixelScale, percent;
    bool inverted, fixed;
    int scale;
};
const BandView kBandViews[] = {
    {1, 90, false, false, 9}, {2, 37, true, false, 1},  {3, 100, false, true, 7},
    {4, 90, true, false, 18}, {5, 0, false, false, 12}, {7, 130, true, true, 15},
    {9, 61, false, false, 3},
};

ViewSettings BandTestView(const BandView& b)
{
    ViewSettings view;
    view.CurrentMap = 1;
    view.PixelScale = b.pixelScale;
    view.CentralPercent = b.percent;
    view.Inverted = b.inverted;
    view.ColorScaleIndex = b.scale;
    view.FixedRange = b.fixed;
    view.RangeBottom = -1.0f;
    view.RangeTop = 12.5f;
    view.Multiplier = 1.5f;
    view.UnitText = "mm";
    return view;
}

// FNV-1a over the pixels, row by row (the row padding left out).
std::uint64_t PixelHash(const QImage& image)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (qsizetype i = 0; i < qsizetype(image.width()) * 4; ++i)
            hash = (hash ^ line[i]) * 1099511628211ull;
    }
    return hash;
}

// The pictures these views gave when the drawing was one fill and one pass
// over the cells on a single thread (NaN cells drawn as cells without data).
const std::uint64_t kSequentialHashes[] = {
    0x42a5dba7fc6785dfull, 0xa37b8e7d3079bff4ull, 0x8dc6234920dbb10dull, 0x7de3325eb87bfcadull,
    0xcd63fb4d3d577f5cull, 0xe5b047caea37d79full, 0xf4279cfdf7d2373dull,
};

// Any number of threads and any cut into bands, also through the middle of
// a cell row, the bar or the ticks, gives the sequential picture bit for bit.
TEST(MapPicture, BandsAndThreadsGiveTheSequentialPicture)
{
    static_assert(std::size(kBandViews) == std::size(kSequentialHashes));
    const MapModel model = BandTestModel();
    for (std::size_t v = 0; v < std::size(kBandViews); ++v) {
        const ViewSettings view = BandTestView(kBandViews[v]);
        SCOPED_TRACE(testing::Message() << "scale " << view.PixelScale << ", e " << view.CentralPercent
                                        << (view.Inverted ? ", inverted" : "")
                                        << (view.FixedRange ? ", fixed range" : "") << ", colours "
                                        << view.ColorScaleIndex);
        QImage sequential;
        ASSERT_TRUE(DrawMapPicture(model, view, sequential, nullptr, DrawOptions{1, 0}));
        EXPECT_EQ(PixelHash(sequential), kSequentialHashes[v]);
        const int s = view.PixelScale;
        for (const int threads : {1, 2, 3, 5, 8, 16}) {
            for (const int bandRows : {0, 1, 2, 3, 7, s + 1, 2 * s - 1, 5 * s + 3, 61, 1000}) {
                SCOPED_TRACE(testing::Message() << threads << " threads, bands of " << bandRows << " rows");
                QImage banded;
                ASSERT_TRUE(DrawMapPicture(model, view, banded, nullptr, DrawOptions{threads, bandRows}));
                ASSERT_EQ(banded.size(), sequential.size());
                for (int y = 0; y < banded.height(); ++y) {
                    ASSERT_EQ(0, std::memcmp(banded.constScanLine(y), sequential.constScanLine(y),
                                             std::size_t(banded.width()) * 4))
                        << "pixel row " << y;
                }
            }
        }
    }
}

// The default share-out, as the program uses it, on a picture large enough
// to be cut into many bands.
TEST(MapPicture, DefaultThreadsGiveTheSequentialPictureOfALargeGrid)
{
    const MapModel model = GridModel(600, 450, 0.0f, 1.0f, [](int c, int r) -> std::optional<float> {
        if ((c + r) % 97 == 0)
            return std::nullopt;
        return float((c * 31 + r * 17) % 211) / 210.0f;
    });
    for (const int s : {1, 2, 4}) {
        SCOPED_TRACE(testing::Message() << "scale " << s);
        QImage sequential, parallel;
        ASSERT_TRUE(DrawMapPicture(model, View(s, 90, true, 9), sequential, nullptr, DrawOptions{1, 0}));
        ASSERT_TRUE(DrawMapPicture(model, View(s, 90, true, 9), parallel, nullptr, DrawOptions{8, 0}));
        EXPECT_PRED_FORMAT2(SamePicture, parallel, sequential);
        EXPECT_EQ(PixelHash(parallel), PixelHash(sequential));
    }
}


// Drawing over the last picture of the same size leaves no trace of it, and
// a picture that is shared (the window may hold it) is never drawn over: its
// other holder keeps the old pixels.
TEST(MapPicture, DrawingOverTheLastPictureGivesAFreshOne)
{
    const MapModel model = BandTestModel();
    for (const BandView& b : kBandViews) {
        const ViewSettings view = BandTestView(b);
        SCOPED_TRACE(testing::Message() << "scale " << view.PixelScale);
        QImage fresh;
        ASSERT_TRUE(DrawMapPicture(model, view, fresh));
        ViewSettings other = view;
        other.ColorScaleIndex = view.ColorScaleIndex % 18 + 1;
        other.Inverted = !view.Inverted;
        other.UnitText = "a much longer unit";
        QImage picture;
        ASSERT_TRUE(DrawMapPicture(model, other, picture));
        const QImage held = picture;   // shared: must keep its pixels
        const QImage heldCopy = held.copy();
        ASSERT_TRUE(DrawMapPicture(model, view, picture));
        EXPECT_PRED_FORMAT2(SamePicture, picture, fresh);
        EXPECT_PRED_FORMAT2(SamePicture, held, heldCopy);
        // Not shared any more: drawn over in place, the same pixels again.
        const uchar* bits = picture.constBits();
        ASSERT_TRUE(DrawMapPicture(model, other, picture));
        EXPECT_EQ(picture.constBits(), bits);
        EXPECT_PRED_FORMAT2(SamePicture, picture, heldCopy);
    }
}

} // namespace
} // namespace tv

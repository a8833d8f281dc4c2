// The bitmap canvas the picture is drawn on: colour values, new bitmaps,
// rectangle copies and text in the picture font.

#include <optional>

#include <gtest/gtest.h>

#include "platform/bitmap_canvas.h"
#include "platform/picture_font.h"
#include "test_printers.h"

namespace tv {
namespace {

TEST(BitmapCanvas, ColourValuesPutRedInTheLowByte)
{
    // A colour value reads as blue, green, red from the high byte down, the reverse of QRgb.
    // 8355839 is 0x7F7FFF, so red is 0xFF and green and blue are 0x7F, or 255, 127, 127.
    const struct {
        std::uint32_t colorValue;
        QRgb rgb;
    } cases[] = {
        {0x0000FFu, qRgb(255, 0, 0)},
        {0xFF0000u, qRgb(0, 0, 255)},
        {8355839u, qRgb(255, 127, 127)},
        {0x030201u, qRgb(1, 2, 3)},
        {0x123456u, qRgb(0x56, 0x34, 0x12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour value 0x" << std::hex << c.colorValue);
        EXPECT_EQ(Rgb(RgbOfColorValue(c.colorValue)), Rgb(c.rgb));
        EXPECT_EQ(Bgr(ColorValueOfRgb(c.rgb)), Bgr(c.colorValue));
    }
}

TEST(BitmapCanvas, NewBitmap)
{
    const QImage image = NewBitmap(7, 3);
    EXPECT_EQ(image.size(), QSize(7, 3));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    // A width or height of zero or less gives a null image, which callers can test for.
    EXPECT_TRUE(NewBitmap(0, 3).isNull());
    EXPECT_TRUE(NewBitmap(3, -1).isNull());
}

TEST(BitmapCanvas, CopyRectClipsToBothImages)
{
    // Each pixel carries its own coordinates in red and green, so a copy shifted by one pixel is
    // noticed, and no pixel equals the white of the target.
    QImage source(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            source.setPixel(x, y, qRgb(10 * x, 10 * y, 7));
    struct Case {
        const char* name;
        QRect destination, from;
        QPoint probe;           // a target pixel
        std::optional<QPoint> copied;   // the source pixel it shows, or white
    };
    // The source pixel is the probe less the destination's corner plus the source's corner: in the
    // first row (3, 2) - (2, 1) + (1, 1) = (2, 2). Where that falls outside the source, as (4, 4)
    // does in the fifth row, the target stays white. A destination starting at -2 loses its first
    // two columns, so x = 0 shows source column 2.
    const Case cases[] = {
        {"inside", QRect(2, 1, 2, 2), QRect(1, 1, 2, 2), QPoint(3, 2), QPoint(2, 2)},
        {"outside the copy", QRect(2, 1, 2, 2), QRect(1, 1, 2, 2), QPoint(1, 1), std::nullopt},
        {"past the target's edge", QRect(5, 5, 4, 4), QRect(0, 0, 4, 4), QPoint(5, 5), QPoint(0, 0)},
        {"source partly outside", QRect(0, 0, 3, 3), QRect(2, 2, 3, 3), QPoint(1, 1), QPoint(3, 3)},
        {"source partly outside, beyond it", QRect(0, 0, 3, 3), QRect(2, 2, 3, 3), QPoint(2, 2), std::nullopt},
        {"left of the target", QRect(-2, 0, 4, 1), QRect(0, 0, 4, 1), QPoint(0, 0), QPoint(2, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage target(6, 6, QImage::Format_RGB32);
        target.fill(qRgb(255, 255, 255));
        CopyRect(target, c.destination, source, c.from);
        const Rgb expected = c.copied ? Rgb(source.pixel(*c.copied), "source pixel") : Rgb(qRgb(255, 255, 255), "white");
        EXPECT_EQ(Rgb(target.pixel(c.probe)), expected);
    }
}

TEST(PictureFont, TextIsBlackOnItsWhiteCell)
{
    QImage image(60, PictureTextHeight() + 4, QImage::Format_RGB32);
    // Blue is neither the text colour nor the cell colour, so anything drawn outside the cell
    // shows, and so does any part of the cell left unfilled.
    image.fill(qRgb(0, 0, 255));
    DrawPictureText(image, 2, 2, "-12.25 mm");
    const int width = PictureTextWidth("-12.25 mm");
    int black = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool cell = x >= 2 && x < 2 + width && y >= 2 && y < 2 + PictureTextHeight();
            const QRgb p = image.pixel(x, y);
            if (cell) {
                // Only pure black and white are accepted, so smoothed glyph edges would fail.
                ASSERT_TRUE(p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255))
                    << testing::PrintToString(Rgb(p)) << " at " << x << "," << y;
            } else {
                ASSERT_EQ(Rgb(p), Rgb(qRgb(0, 0, 255))) << x << "," << y;
            }
            black += p == qRgb(0, 0, 0);
        }
    }
    // An empty white cell would pass the checks above; this makes sure that glyphs were drawn.
    EXPECT_GT(black, 20);
}

} // namespace
} // namespace tv

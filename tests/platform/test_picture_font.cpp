// The picture font: one family at one pixel size, never antialiased.

#include <QFontInfo>

#include <gtest/gtest.h>

#include "platform/picture_font.h"

namespace tv {
namespace {

TEST(PictureFont, DejaVuSansAtOnePixelSizeWithoutAntialiasing)
{
    const QFont font = PictureFont();
    EXPECT_EQ(QFontInfo(font).family(), "DejaVu Sans");
    EXPECT_GT(font.pixelSize(), 9);
    EXPECT_TRUE(font.styleStrategy() & QFont::NoAntialias);
    EXPECT_GE(PictureTextHeight(), font.pixelSize());
    EXPECT_EQ(PictureTextWidth(""), 0);
    EXPECT_GT(PictureTextWidth("10"), PictureTextWidth("1"));
}

} // namespace
} // namespace tv

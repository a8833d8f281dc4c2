#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include "support/emblem.h"

namespace tv {
namespace {

// The window icon is the emblem itself at every size a desktop asks for, not
// a scaled copy of one of them, so the small sizes stay sharp.
TEST(ProgramIconTest, HoldsTheEmblemDrawnAtEachSize)
{
    const QIcon icon = ProgramIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(testing::Message() << side << " px");
        const QSize size(side, side);
        ASSERT_TRUE(sizes.contains(size));
        const QImage drawn = DrawEmblem(side, side).toImage();
        const QImage shown = icon.pixmap(size).toImage();
        EXPECT_EQ(shown.size(), size);
        EXPECT_EQ(shown.convertToFormat(drawn.format()), drawn);

        // Opaque tiles in the middle, a transparent margin at the corner.
        EXPECT_EQ(qAlpha(drawn.pixel(side / 3, side / 3)), 255);
        EXPECT_EQ(qAlpha(drawn.pixel(side - 1, 0)), 0);
    }
}

} // namespace
} // namespace tv

// The size of the central area: the picture's own while it fits the room the
// screen leaves, the room with scroll bars where it does not.

#include "main_window/picture_view.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(FitCentralArea, ThePicturesSizeWhileItFitsTheRoomWithScrollBarsBeyond)
{
    const QSize room(800, 600);
    const int bar = 15;
    const struct {
        const char* name;
        QSize picture;
        QSize size;
        bool scrolls;
    } cases[] = {
        {"tiny", {20, 58}, {20, 58}, false},
        {"exactly the room", {800, 600}, {800, 600}, false},
        {"one pixel too wide", {801, 300}, {800, 315}, true},
        {"too wide, and then too tall for the bar", {801, 590}, {800, 600}, true},
        {"too tall", {300, 2000}, {315, 600}, true},
        {"too tall, and then too wide for the bar", {790, 2000}, {800, 600}, true},
        {"too large both ways", {2408, 1660}, {800, 600}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CentralFit fit = FitCentralArea(c.picture, room, bar);
        EXPECT_EQ(fit.Size, c.size) << fit.Size.width() << " x " << fit.Size.height();
        EXPECT_EQ(fit.Scrolls, c.scrolls);
    }
}

} // namespace
} // namespace tv

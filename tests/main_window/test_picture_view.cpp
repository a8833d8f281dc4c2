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

TEST(PictureRoom, TheAvailableAreaLessTheFrameTheMenuBarAndTheStatusLine)
{
    const struct {
        const char* name;
        QMargins frame;   // left, top, right, bottom
        int menu;
        int status;
        QSize room;
    } cases[] = {
        {"no frame (offscreen)", {0, 0, 0, 0}, 20, 18, {800, 562}},
        {"a framed window", {4, 28, 4, 4}, 20, 18, {792, 530}},
        {"uneven borders", {1, 30, 7, 2}, 25, 0, {792, 543}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PictureRoom(QSize(800, 600), c.frame, c.menu, c.status), c.room);
    }
}

} // namespace
} // namespace tv

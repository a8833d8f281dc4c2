#pragma once
// Screen and window-frame measures from QScreen and QStyle, in place of
// system metrics.

namespace tv {

struct ScreenMeasures {
    int FrameWidth = 4;      // width of a sizable window frame
    int FrameHeight = 4;     // its height
    int BorderWidth = 1;     // width of a thin window border
    int BorderHeight = 1;
    int CaptionHeight = 20;  // height of a title bar
    int ScreenWidth = 1024;  // primary screen, pixels
    int ScreenHeight = 768;
};

// Needs a QGuiApplication; falls back to the defaults above without a screen.
ScreenMeasures MeasureScreen();

} // namespace tv

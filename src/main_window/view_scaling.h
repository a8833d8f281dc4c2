#pragma once
// The picture as the view shows it: a band of its rows scaled to device
// pixels, averaged by area where it shrinks (every cell counts for the part
// of a screen pixel it covers, so none is dropped and no stripes appear) and
// repeated into sharp squares where it grows. Only the screen pixels asked
// for are computed, from the picture already made.

#include <vector>

#include <QImage>
#include <QRect>

namespace tv {

class WorkerPool;

// One screen pixel's share of the picture along one direction: the picture
// pixels it takes from, each with the part of the screen pixel it covers.
struct ScaleTaps {
    struct Tap {
        int Source = 0; // a picture pixel, counted from the band's start
        float Weight = 0.0f;
    };
    std::vector<Tap> Taps;
    std::vector<int> First; // Taps[First[i]] .. Taps[First[i + 1] - 1] are pixel i's
    bool Single = true;     // every screen pixel takes exactly one picture pixel whole
};

// Screen pixels 0..count-1 along a direction where the picture band is
// `length` picture pixels of uniform blocks `block` long, shown `zoom` screen
// pixels a picture pixel with the zoomed band's `scroll` at screen pixel 0.
// Below one screen pixel a picture pixel the blocks are averaged by the part
// each covers; at one and above, each screen pixel shows the picture pixel
// under its left or top edge. Beyond the band a pixel takes nothing.
ScaleTaps MakeScaleTaps(int count, int length, int block, double zoom, double scroll);

// Draws the picture's rows from `top` on into `into` of `target`
// (Format_RGB32) along the taps; what no picture pixel covers is white.
void DrawScaledBand(const QImage& picture, int top, const ScaleTaps& across, const ScaleTaps& down,
                    QImage& target, QRect into, WorkerPool* pool = nullptr);

// The zoom steps of the view: 1/16 .. 1/2, 1, 2 .. 16; from `zoom` one step
// in (+1) or out (-1), the next step beyond it, kept within 1/16 .. 16.
double NextZoomStep(double zoom, int direction);
inline constexpr double kLeastZoom = 1.0 / 16.0;
inline constexpr double kGreatestZoom = 16.0;

} // namespace tv

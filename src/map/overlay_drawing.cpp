/*
 * Draws an overlay's paths and points in one colour onto a map picture, or onto one band of its
 * rows. PicturePlace converts grid units to picture pixels and knows which pixels the data cells
 * cover; Pen draws lines and crosses there and leaves the margin, bar and labels alone.
 * Coordinates stay those of the whole picture until a pixel is written, which makes bands drawn
 * separately join without a seam.
 */
#include "map/overlay_drawing.h"

#include <algorithm>
#include <cmath>

#include "platform/bitmap_canvas.h"

namespace tv {
namespace {

// Where grid units fall in the picture, and the pixels the data cells take.
class PicturePlace {
public:
    PicturePlace(const MapModel& model, const ViewSettings& view)
    {
        const PictureGrid grid = PictureGridOf(model, view);
        scale_ = grid.Scale;
        reduction_ = grid.Reduction;
        // Cells 1 .. Max - 1 of the picture's grid; 0 and Max are the margin.
        left_ = scale_;
        topRow_ = scale_;
        // Widened to 64 bits before multiplying. With MaxColumn 11 and scale 4 the data cells take
        // pixel columns 4 to 43.
        right_ = std::int64_t{grid.MaxColumn} * scale_ - 1;
        bottom_ = std::int64_t{grid.MaxRow} * scale_ - 1;
    }
    // Cell c's square spans x from c - 0.5 to c + 0.5; at 1/k pixel a cell,
    // block b stands for cells (b - 1) k + 1 .. b k.
    double X(double x) const { return scale_ * (1.0 + (x - 0.5) / reduction_); }
    // At scale 4, cell 1 (0.5 to 1.5) falls on pixels 4 to 8. At 1/4 pixel a cell, cells 1 to 4
    // (0.5 to 4.5) fall on 1 to 2, a single pixel.
    double Y(double y) const { return scale_ * (1.0 + (y - 0.5) / reduction_); }
    bool Empty() const { return right_ < left_ || bottom_ < topRow_; }
    double Left() const { return double(left_); }
    // One past the last pixel, as the far edge of an area; LastColumn() and LastRow() are the last
    // pixels themselves.
    double Right() const { return double(right_ + 1); }
    double Top() const { return double(topRow_); }
    double Bottom() const { return double(bottom_ + 1); }
    std::int64_t LastColumn() const { return right_; }
    std::int64_t LastRow() const { return bottom_; }

private:
    int scale_ = 1;
    int reduction_ = 1;
    std::int64_t left_ = 0, topRow_ = 0, right_ = -1, bottom_ = -1;
};

// `top` is the picture row held in the image's first row. The pen keeps a reference to the place,
// which must outlive it.
class Pen {
public:
    Pen(QImage& picture, int top, const PicturePlace& place, QRgb rgb)
        : top_(top), place_(place), rgb_(rgb)
    {
        // The rows drawn are those both in the band and among the data cells: a band of 50 rows
        // from 100 covers at most rows 100 to 149.
        first_ = std::max<std::int64_t>(top, std::int64_t(place.Top()));
        last_ = std::min<std::int64_t>(std::int64_t{top} + picture.height() - 1, place.LastRow());
        lastColumn_ = std::min<std::int64_t>(picture.width() - 1, place.LastColumn());
        if (!Idle()) {
            // bits() makes a QImage that shares its pixels copy them, so it is called only when
            // something can be drawn.
            bits_ = picture.bits();
            stride_ = picture.bytesPerLine();
        }
    }
    bool Idle() const { return first_ > last_ || place_.Empty(); }

    void Set(std::int64_t x, std::int64_t y)
    {
        if (y < first_ || y > last_ || x < std::int64_t(place_.Left()) || x > lastColumn_)
            return;
        // Pixels are written as whole 32-bit values, so the image must have a 32-bit format. This
        // is the one place where `top` is taken off.
        reinterpret_cast<QRgb*>(bits_ + (y - top_) * stride_)[x] = rgb_;
    }

    // The segment between two points in picture coordinates: clipped to the
    // data cells first (in doubles, so a point far off the grid costs
    // nothing), then the pixels holding the ends joined by Bresenham's steps.
    void Line(double x0, double y0, double x1, double y1)
    {
        // Clipped to all the data cells and not to the band: clipping to the band would move the
        // ends and so change which pixels the steps choose.
        if (!Clip(x0, y0, x1, y1))
            return;
        std::int64_t ax = Pixel(x0, place_.Left(), place_.LastColumn());
        std::int64_t ay = Pixel(y0, place_.Top(), place_.LastRow());
        const std::int64_t bx = Pixel(x1, place_.Left(), place_.LastColumn());
        const std::int64_t by = Pixel(y1, place_.Top(), place_.LastRow());
        // A band sees only its rows.
        if (std::max(ay, by) < first_ || std::min(ay, by) > last_)
            return;
        // dy is kept negative so that one error term serves every direction. From (0,0) to (3,1),
        // err starts at 2 and the pixels are (0,0), (1,0), (2,1) and (3,1).
        const std::int64_t dx = std::abs(bx - ax), dy = -std::abs(by - ay);
        const std::int64_t sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
        std::int64_t err = dx + dy;
        for (;;) {
            Set(ax, ay);
            // Tested after drawing and before stepping, so a line whose ends share a pixel still
            // draws it.
            if (ax == bx && ay == by)
                break;
            const std::int64_t e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                ax += sx;
            }
            if (e2 <= dx) {
                err += dx;
                ay += sy;
            }
        }
    }

    void Cross(double x, double y)
    {
        // The centre decides: a point outside the data cells gets no arms, even where they would
        // reach in. Written as a negation, the test also turns NaN away before the conversion to
        // integers.
        if (!(x >= place_.Left() && x < place_.Right() && y >= place_.Top() && y < place_.Bottom()))
            return;
        const std::int64_t cx = std::int64_t(std::floor(x)), cy = std::int64_t(std::floor(y));
        for (int d = -kOverlayCrossArm; d <= kOverlayCrossArm; ++d) {
            Set(cx + d, cy);
            if (d != 0)
                Set(cx, cy + d);
        }
    }

private:
    static std::int64_t Pixel(double v, double low, std::int64_t last)
    {
        // A clipped end can lie exactly on the right or bottom edge, whose floor is one past the
        // last pixel; the clamp brings it back.
        return std::clamp<std::int64_t>(std::int64_t(std::floor(v)), std::int64_t(low), last);
    }

    // Liang and Barsky's clipping to the data cells' rectangle.
    bool Clip(double& x0, double& y0, double& x1, double& y1) const
    {
        const double dx = x1 - x0, dy = y1 - y0;
        double t0 = 0.0, t1 = 1.0;
        // One entry each for the left, right, top and bottom edges: q is the distance inside the
        // edge at the start, p how much of it the whole segment uses up.
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {x0 - place_.Left(), place_.Right() - x0, y0 - place_.Top(),
                             place_.Bottom() - y0};
        for (int i = 0; i < 4; ++i) {
            // The segment runs parallel to this edge, so it is either wholly outside it or not
            // limited by it.
            if (p[i] == 0.0) {
                if (q[i] < 0.0)
                    return false;
                continue;
            }
            // Negative p means entering across the edge, positive p leaving. From x = -6 to 14
            // with the left edge at 4, t = -10 / -20 = 0.5, so the part kept starts halfway.
            const double t = q[i] / p[i];
            if (p[i] < 0.0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
            if (t0 > t1)
                return false;
        }
        // The new start is held aside because the new end is still worked out from the old one.
        const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
        x1 = x0 + t1 * dx;
        y1 = y0 + t1 * dy;
        x0 = ax;
        y0 = ay;
        return true;
    }

    uchar* bits_ = nullptr;
    std::int64_t stride_ = 0;
    int top_;
    const PicturePlace& place_;
    QRgb rgb_;
    std::int64_t first_ = 0, last_ = -1, lastColumn_ = -1;
};

} // namespace

void DrawOverlay(const OverlayGeometry& geometry, std::uint32_t color, const MapModel& model,
                 const ViewSettings& view, QImage& picture, int top)
{
    if (picture.isNull() || geometry.Empty())
        return;
    const PicturePlace place(model, view);
    Pen pen(picture, top, place, RgbOfColorValue(color));
    if (pen.Idle())
        return;
    for (const OverlayPath& path : geometry.paths) {
        const auto& points = path.points;
        // A path of one point has no segments for the loop below, so it is drawn as a line from
        // the point to itself: one pixel.
        if (points.size() == 1)
            pen.Line(place.X(points[0][0]), place.Y(points[0][1]), place.X(points[0][0]),
                     place.Y(points[0][1]));
        for (std::size_t i = 1; i < points.size(); ++i)
            pen.Line(place.X(points[i - 1][0]), place.Y(points[i - 1][1]), place.X(points[i][0]),
                     place.Y(points[i][1]));
        // With two points the closing segment would only run back over the one already drawn.
        if (path.closed && points.size() > 2)
            pen.Line(place.X(points.back()[0]), place.Y(points.back()[1]), place.X(points[0][0]),
                     place.Y(points[0][1]));
    }
    for (const auto& point : geometry.points)
        pen.Cross(place.X(point[0]), place.Y(point[1]));
}

} // namespace tv

#include "main_window/overlay_screen.h"

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include <QLine>
#include <QPainter>
#include <QPen>

namespace tv {

namespace {

struct Box {
    double Left, Top, Right, Bottom;
};

// Cuts the segment a-b to `box` (Liang-Barsky); false when nothing of it
// lies inside.
bool ClipSegment(QPointF& a, QPointF& b, const Box& box)
{
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const std::array<double, 4> p = {-dx, dx, -dy, dy};
    const std::array<double, 4> q = {a.x() - box.Left, box.Right - a.x(), a.y() - box.Top,
                                     box.Bottom - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
    }
    const QPointF from = a;
    a = from + QPointF(dx, dy) * t0;
    b = from + QPointF(dx, dy) * t1;
    return true;
}

QPoint PixelOf(QPointF device)
{
    return QPoint(static_cast<int>(std::floor(device.x())),
                  static_cast<int>(std::floor(device.y())));
}

} // namespace

OverlayPlacement PlacementIn(int cell, int reduction)
{
    if (reduction > 1) {
        // Model cell c spans [c - 0.5, c + 0.5); reduced cell b, at picture
        // pixel b, holds model cells (b - 1) k + 1 .. b k.
        const double k = reduction;
        return {1.0 / k, 1.0 - 0.5 / k};
    }
    const double s = std::max(cell, 1);
    return {s, 0.5 * s};
}

QRect DataCellsOnScreen(QSize gridSize, int cell, double zoom, QPointF scroll)
{
    const auto first = [&](double picture, double shift) {
        return static_cast<int>(std::ceil(picture * zoom - shift - 0.5));
    };
    const int left = first(cell, scroll.x());
    const int top = first(cell, scroll.y());
    const int right = first(gridSize.width() - cell, scroll.x());
    const int bottom = first(gridSize.height() - cell, scroll.y());
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QPoint DevicePixelOf(double x, double y, const OverlayPlacement& placement, double zoom,
                     QPointF scroll)
{
    const QPointF device((x * placement.Scale + placement.Offset) * zoom - scroll.x(),
                         (y * placement.Scale + placement.Offset) * zoom - scroll.y());
    return PixelOf(device);
}

void DrawOverlayOnScreen(QImage& target, const OverlayGeometry& geometry,
                         const OverlayPlacement& placement, double zoom, QPointF scroll, QRect clip,
                         QRgb colour, int crossArm)
{
    clip = clip.intersected(target.rect());
    if (clip.isEmpty() || geometry.Empty())
        return;
    const double scale = placement.Scale * zoom;
    const double offsetX = placement.Offset * zoom - scroll.x();
    const double offsetY = placement.Offset * zoom - scroll.y();
    const auto device = [&](const std::array<double, 2>& p) {
        return QPointF(p[0] * scale + offsetX, p[1] * scale + offsetY);
    };
    // A pixel's margin around the clip, so that a line leaving it is cut
    // where its pixels leave it, never short of the edge.
    const Box box{clip.left() - 1.0, clip.top() - 1.0, clip.right() + 2.0, clip.bottom() + 2.0};
    std::vector<QLine> lines;
    // Zoomed out, many vertices in a row fall on one device pixel: a line
    // that would only light the pixel the last one ended on adds nothing.
    std::optional<QPoint> lastEnd;
    const auto segment = [&](QPointF a, QPointF b) {
        if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x())
            || !std::isfinite(b.y()) || !ClipSegment(a, b, box)) {
            lastEnd.reset();
            return;
        }
        const QPoint from = PixelOf(a);
        const QPoint to = PixelOf(b);
        if (from == to && lastEnd == to)
            return;
        lines.emplace_back(from, to);
        lastEnd = to;
    };
    for (const OverlayPath& path : geometry.paths) {
        lastEnd.reset();
        const std::size_t n = path.points.size();
        if (n == 1) {
            const QPointF a = device(path.points[0]);
            segment(a, a);
            continue;
        }
        for (std::size_t i = 1; i < n; ++i)
            segment(device(path.points[i - 1]), device(path.points[i]));
        if (path.closed && n > 2)
            segment(device(path.points[n - 1]), device(path.points[0]));
    }
    for (const std::array<double, 2>& point : geometry.points) {
        const QPointF at = device(point);
        if (!std::isfinite(at.x()) || !std::isfinite(at.y()))
            continue;
        if (!(at.x() >= box.Left + 1.0 && at.x() < box.Right - 1.0 && at.y() >= box.Top + 1.0
              && at.y() < box.Bottom - 1.0))
            continue;
        const QPoint middle = PixelOf(at);
        lines.emplace_back(middle - QPoint(crossArm, 0), middle + QPoint(crossArm, 0));
        lines.emplace_back(middle - QPoint(0, crossArm), middle + QPoint(0, crossArm));
    }
    if (lines.empty())
        return;
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(clip);
    // A cosmetic pen one device pixel wide; the square cap lights the last
    // pixel of a line too, so an open path ends on its last point.
    QPen pen(QColor::fromRgb(colour), 1.0);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
}

} // namespace tv

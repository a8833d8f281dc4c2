/*
 * Paints the program's pictures with QPainter on transparent pixmaps: the tiled emblem, a gear and
 * the small button marks. Each call works only from its arguments and shares no state, so the
 * order of calls is free, but QPixmap needs a running QGuiApplication. ProgramIcon collects
 * DrawEmblem's result at several sizes, and ButtonIcon pairs the enabled and disabled forms of one
 * DrawButtonGlyph mark.
 */
#include "support/emblem.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace tv {

namespace {

QPixmap TransparentPixmap(int width, int height)
{
    // At least one pixel each way, because a zero or negative size would give a null pixmap, on
    // which QPainter cannot begin. A new pixmap's content is undefined until it is filled.
    QPixmap pixmap(std::max(width, 1), std::max(height, 1));
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A hue running from blue through green and yellow to red, as a colour scale
// of the program does.
QColor ScaleColour(double fraction)
{
    // Hue runs backwards from 240 degrees, as a fraction of the circle: 0 gives 0.667 (blue), 0.5
    // gives 0.333 (green) and 1 gives 0 (red). The clamp keeps an outside fraction from wrapping
    // to other hues.
    const double hue = (1.0 - std::clamp(fraction, 0.0, 1.0)) * 240.0 / 360.0;
    return QColor::fromHsvF(static_cast<float>(hue), 0.85f, 0.95f);
}

} // namespace

// The program's emblem: a small grid of coloured tiles over a colour bar,
// like the pictures Tessaview draws.
QPixmap DrawEmblem(int width, int height)
{
    QPixmap pixmap = TransparentPixmap(width, height);
    QPainter painter(&pixmap);
    const int side = std::min(width, height);
    if (side < 4)
        return pixmap;

    constexpr int kColumns = 4;
    constexpr int kRows = 4;
    const int barHeight = std::max(2, side / 8);
    const int gap = std::max(1, side / 24);
    // The largest square tile that fits both ways. In height the grid takes five gaps and the
    // space above the bar a sixth. At 32 x 32 the bar is 4 and the gap 1, so the width allows 27 /
    // 4 = 6 and the height 22 / 4 = 5; the tile is 5, and grid, gap and bar fill 30 of the 32
    // rows.
    const int tile = std::min((width - (kColumns + 1) * gap) / kColumns,
                              (height - barHeight - (kRows + 2) * gap) / kRows);
    // Integer division reaches 0 for small pictures: an 8 x 8 one leaves no room for tiles and
    // stays transparent.
    if (tile < 1)
        return pixmap;
    const int gridWidth = kColumns * tile + (kColumns + 1) * gap;
    const int gridHeight = kRows * tile + (kRows + 1) * gap;
    const int totalHeight = gridHeight + gap + barHeight;
    const int left = (width - gridWidth) / 2;
    const int top = std::max(0, (height - totalHeight) / 2);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x30, 0x30, 0x38));
    painter.drawRect(left, top, gridWidth, gridHeight);
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            // Rising towards the top right, with one empty cell, as a map has.
            if (row == kRows - 1 && column == kColumns - 1)
                continue;
            // Counts steps from the bottom left: row 3, column 0 gives 0 / 6 (blue) and row 0,
            // column 3 gives 6 / 6 (red). The double divisor prevents an integer division that
            // would drop all steps between.
            const double fraction = (column + (kRows - 1 - row)) / double(kColumns + kRows - 2);
            painter.setBrush(ScaleColour(fraction));
            painter.drawRect(left + gap + column * (tile + gap), top + gap + row * (tile + gap),
                             tile, tile);
        }
    }
    const int barTop = top + gridHeight + gap;
    for (int x = 0; x < gridWidth; ++x) {
        // One vertical line per pixel column; dividing by the width less one lets the last column
        // reach exactly 1.0, pure red. Line ends are inclusive, hence the - 1 on the bar's height.
        painter.setPen(ScaleColour(double(x) / std::max(1, gridWidth - 1)));
        painter.drawLine(left + x, barTop, left + x, barTop + barHeight - 1);
    }
    return pixmap;
}

QIcon ProgramIcon()
{
    QIcon icon;
    // Each size is drawn anew instead of scaled, so that gaps and tiles stay whole pixels in the
    // small icons.
    for (const int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(DrawEmblem(side, side));
    return icon;
}

QPixmap DrawGear(int width, int height)
{
    QPixmap pixmap = TransparentPixmap(width, height);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width, height);
    const QPointF centre(width / 2.0, height / 2.0);
    const double outer = side * 0.48;
    const double inner = side * 0.36;
    const double hole = side * 0.14;

    constexpr int kTeeth = 8;
    QPolygonF outline;
    for (int i = 0; i < kTeeth * 4; ++i) {
        // Each tooth: two points on the outer radius, two on the inner one.
        const double angle = (i - 0.5) * std::numbers::pi / (kTeeth * 2);
        const double radius = (i % 4 < 2) ? outer : inner;
        outline << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    QPainterPath path;
    path.addPolygon(outline);
    // addPolygon leaves the outline open; without this the border would lack its last edge.
    path.closeSubpath();
    path.addEllipse(centre, hole, hole);
    // Points in the hole lie inside both the outline and the ellipse, an even count, so they stay
    // unfilled and the background shows through.
    path.setFillRule(Qt::OddEvenFill);

    painter.setPen(QPen(QColor(0x40, 0x40, 0x48), std::max(1.0, side / 32)));
    painter.setBrush(QColor(0x90, 0x98, 0xa8));
    painter.drawPath(path);
    return pixmap;
}

QPixmap DrawButtonGlyph(ButtonGlyph glyph, bool enabled)
{
    constexpr int kSide = 18;
    QPixmap pixmap = TransparentPixmap(kSide, kSide);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    const bool agrees = glyph == ButtonGlyph::Yes || glyph == ButtonGlyph::OK;
    QColor colour = agrees ? QColor(0x10, 0x80, 0x20) : QColor(0xc0, 0x18, 0x18);
    if (!enabled)
        colour = QColor(0x90, 0x90, 0x90);
    QPen pen(colour, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // A thin ring, then the pen narrowed for the mark inside it.
    const auto drawRing = [&] {
        painter.setPen(QPen(colour, 1.4));
        painter.drawEllipse(QRectF(1.0, 1.0, 16.0, 16.0));
        // The lambda holds pen by reference, so this width lasts for the mark drawn after the
        // ring; without setting the pen again the mark would get the ring's 1.4.
        pen.setWidthF(2.2);
        painter.setPen(pen);
    };

    switch (glyph) {
    case ButtonGlyph::Yes:
        painter.drawPolyline(QPolygonF{{3.0, 9.5}, {7.0, 13.5}, {15.0, 4.5}});
        break;
    case ButtonGlyph::OK:
        // A tick in a ring, so OK and Yes are told apart.
        drawRing();
        painter.drawPolyline(QPolygonF{{5.0, 9.0}, {8.0, 12.0}, {13.0, 6.0}});
        break;
    case ButtonGlyph::No:
        painter.drawLine(QPointF(4.5, 4.5), QPointF(13.5, 13.5));
        painter.drawLine(QPointF(13.5, 4.5), QPointF(4.5, 13.5));
        break;
    case ButtonGlyph::Cancel:
        drawRing();
        painter.drawLine(QPointF(6.0, 6.0), QPointF(12.0, 12.0));
        painter.drawLine(QPointF(12.0, 6.0), QPointF(6.0, 12.0));
        break;
    }
    return pixmap;
}

QIcon ButtonIcon(ButtonGlyph glyph)
{
    QIcon icon;
    icon.addPixmap(DrawButtonGlyph(glyph, true), QIcon::Normal);
    icon.addPixmap(DrawButtonGlyph(glyph, false), QIcon::Disabled);
    return icon;
}

} // namespace tv

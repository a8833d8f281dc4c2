/*
 * Shows a picture as a zoomed, scrollable grid with its bar strip fixed underneath, and works out
 * the window sizes that go with it. A new picture, whole or tiled, passes through ShowPicture,
 * which settles the zoom, then the scroll bar ranges, then the scroll position, since each step
 * relies on the one before. Painting builds the viewport in screen_, in device pixels: the grid,
 * the overlay on it, then the strip. Zoom and scroll count device pixels while mouse positions
 * come in viewport coordinates, so these are multiplied by DeviceRatio() on the way in. PixelAt
 * and PointOf repeat the painted layout and must change with it.
 */
#include "main_window/picture_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QWheelEvent>

#include "main_window/grid_tiles.h"
#include "main_window/view_scaling.h"
#include "map/map_picture.h"
#include "map/worker_pool.h"

namespace tv {

PictureView::PictureView(QWidget* parent)
    : QAbstractScrollArea(parent), pool_(std::make_unique<WorkerPool>(DefaultDrawThreads()))
{
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Qt no longer clears the viewport before a paint, so paintEvent has to cover it whole, which
    // it does by starting from a white screen_.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events arrive only while a button is down, and Hovered would stay
    // silent for a mouse that just passes over.
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The window is as small as the user likes; the view shows what fits.
    setMinimumSize(16, 16);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Defined here because the header only forward-declares WorkerPool, and the unique_ptr needs the
// complete type to delete it.
PictureView::~PictureView() = default;

void PictureView::SetPicture(QImage picture)
{
    PictureParts parts;
    // Read before the move below empties `picture`. With every row counted as grid, no strip rows
    // remain.
    parts.GridHeight = picture.height();
    SetPicture(std::move(picture), parts);
}

void PictureView::SetPicture(QImage picture, const PictureParts& parts)
{
    if (tiles_)
        disconnect(tiles_, nullptr, this, nullptr);
    tiles_ = nullptr;
    ShowPicture(std::move(picture), parts);
}

void PictureView::SetTiledPicture(QImage strip, const PictureParts& stripParts, GridTiles* tiles,
                                  int gridHeight, int pixelScale, int reduction)
{
    if (tiles_ != tiles) {
        if (tiles_)
            disconnect(tiles_, nullptr, this, nullptr);
        if (tiles)
            connect(tiles, &GridTiles::TilesArrived, viewport(), qOverload<>(&QWidget::update));
    }
    // These are set before ShowPicture runs, because the fit and the scroll ranges there take the
    // grid's height from GridRows().
    tiles_ = tiles;
    tiledRows_ = std::max(gridHeight, 0);
    tiledScale_ = std::max(pixelScale, 1);
    tiledReduction_ = std::max(reduction, 1);
    ShowPicture(std::move(strip), stripParts);
}

int PictureView::GridRows() const
{
    // tiles_ is a QPointer and turns null when the tiles are destroyed; the rows then fall back to
    // those of the held picture.
    return tiles_ ? tiledRows_ : parts_.GridHeight;
}

void PictureView::ShowPicture(QImage picture, const PictureParts& parts)
{
    // The cell in the middle of the grid's room, in cells, so that a new
    // pixel scale or a new file keeps the place the user looks at.
    const QSize device = DeviceViewport();
    // Scroll, zoom, cell size and strip height must all be read here, while they still belong to
    // the old picture.
    const QPoint scroll = Scroll();
    const double cellBefore = std::max(parts_.Cell, 1);
    // With scroll 200, a viewport 800 wide, zoom 2 and 3 pixels a cell, the middle is cell (200 +
    // 400) / 2 / 3 = 100. If the new picture has 6 pixels a cell, the scroll below becomes 100 * 6
    // * 2 - 400 = 800, and cell 100 is in the middle again.
    const double cellX = (scroll.x() + device.width() / 2.0) / zoom_ / cellBefore;
    const double cellY = (scroll.y() + GridRoom() / 2.0) / zoom_ / cellBefore;
    picture_ = std::move(picture);
    parts_ = parts;
    // At least 1, as the next call divides by it.
    parts_.Cell = std::max(parts_.Cell, 1);
    // Keeps the strip's row count from going negative: a GridHeight of 120 in a picture of 100
    // rows becomes 100 and leaves a strip of 0 rows.
    parts_.GridHeight = std::clamp(parts_.GridHeight, 0, picture_.height());
    stripRows_ = picture_.height() - parts_.GridHeight;
    // Comes after stripRows_ is set, because the fit takes the strip's height off the room.
    if (fitting_)
        zoom_ = FitZoom();
    // The ranges come before the scroll: a scroll bar cuts a value to its range, so the old range
    // could cut the new position.
    UpdateScrollBars();
    if (!fitting_)
        ScrollTo(QPoint(
            static_cast<int>(std::lround(cellX * parts_.Cell * zoom_ - device.width() / 2.0)),
            static_cast<int>(std::lround(cellY * parts_.Cell * zoom_ - GridRoom() / 2.0))));
    viewport()->update();
    emit ZoomShown();
}

void PictureView::SetSizeHint(QSize size)
{
    if (size == sizeHint_)
        return;
    // updateGeometry makes the surrounding layout ask for the hint again; an unchanged size
    // returns early and spares that work.
    sizeHint_ = size;
    updateGeometry();
}

double PictureView::DeviceRatio() const
{
    return viewport()->devicePixelRatioF();
}

QSize PictureView::DeviceViewport() const
{
    const double ratio = DeviceRatio();
    // Rounded to whole device pixels: 333 viewport pixels at a ratio of 1.5 are 499.5 and give
    // 500. The painted image takes exactly this size.
    return QSize(static_cast<int>(std::lround(viewport()->width() * ratio)),
                 static_cast<int>(std::lround(viewport()->height() * ratio)));
}

int PictureView::StripRows() const
{
    return stripRows_;
}

// The strip's rows are doubled on a screen of twice the density, so its
// labels stay as large as on any other screen and sharp.
int PictureView::StripZoomDown() const
{
    // Whole factors only, so strip rows stay equally tall: a ratio of 1.5 gives 1 and 2 gives 2.
    // The small addend keeps a ratio that rounding left just under 2 from dropping to 1.
    return std::max(1, static_cast<int>(std::floor(DeviceRatio() + 1e-9)));
}

double PictureView::StripZoomAcross() const
{
    const int width = picture_.width();
    const int room = DeviceViewport().width();
    if (width <= 0 || room <= 0)
        return StripZoomDown();
    // The whole bar in sight: narrowed to the viewport where it is wider,
    // and never wider than the grid when the grid is shown whole.
    return std::min({double(StripZoomDown()), double(room) / width, std::max(zoom_, FitZoom())});
}

int PictureView::StripDeviceHeight() const
{
    return StripRows() * StripZoomDown();
}

int PictureView::GridRoom() const
{
    // Zero once the strip is as tall as the viewport or taller; the grid then gets no rows.
    return std::max(0, DeviceViewport().height() - StripDeviceHeight());
}

double PictureView::FitZoom() const
{
    // The maximum viewport size leaves scroll bars out of account, so bars on show now do not make
    // the fit smaller.
    return FitZoomIn(maximumViewportSize());
}

double PictureView::FitZoomIn(QSize room) const
{
    const int width = picture_.width();
    const int height = GridRows();
    if (width <= 0 || height <= 0)
        return 1.0;
    const QSize whole = room * DeviceRatio();
    const double rows = std::max(0, whole.height() - StripDeviceHeight());
    const double zoom = std::min(double(whole.width()) / width, rows / height);
    // A strip that fills the height leaves 0 rows and so a zoom of 0, which must not get through
    // because positions are divided by the zoom.
    if (zoom <= 0)
        return 1.0;
    // Above one device pixel a picture pixel the cells stay equal squares.
    return zoom >= 1.0 ? std::min(std::floor(zoom), kGreatestZoom) : zoom;
}

QSize PictureView::ContentSize() const
{
    // Rounded up so a partly covered last pixel can still be scrolled to. The small subtraction
    // stops a product a hair above a whole number from adding an empty pixel.
    return QSize(static_cast<int>(std::ceil(picture_.width() * zoom_ - 1e-9)),
                 static_cast<int>(std::ceil(GridRows() * zoom_ - 1e-9)));
}

QSize PictureView::ViewportSizeAt(double zoom) const
{
    const double ratio = DeviceRatio();
    const double width = std::ceil(picture_.width() * zoom - 1e-9);
    const double height = std::ceil(GridRows() * zoom - 1e-9) + StripDeviceHeight();
    // Rounding up here means that DeviceViewport never comes out too small: 1000 device pixels at
    // a ratio of 1.5 give 667 viewport pixels, which are at least 1000 device pixels again.
    return QSize(static_cast<int>(std::ceil(width / ratio - 1e-9)),
                 static_cast<int>(std::ceil(height / ratio - 1e-9)));
}

void PictureView::UpdateScrollBars()
{
    const QSize content = ContentSize();
    // Whether the grid fits is judged without scroll bars, so bars shown
    // for an earlier picture go again once it fits.
    const double ratio = DeviceRatio();
    const QSize whole = maximumViewportSize() * ratio;
    const bool fits = content.width() <= whole.width()
                   && content.height() <= whole.height() - StripDeviceHeight();
    const QSize device = DeviceViewport();
    // A range of 0 is what hides an as-needed bar. The page step below equals the visible part,
    // which sets the size of the slider.
    horizontalScrollBar()->setRange(0, fits ? 0 : std::max(0, content.width() - device.width()));
    horizontalScrollBar()->setPageStep(std::max(1, device.width()));
    verticalScrollBar()->setRange(0, fits ? 0 : std::max(0, content.height() - GridRoom()));
    verticalScrollBar()->setPageStep(std::max(1, GridRoom()));
    // The bars count device pixels, so 20 viewport pixels become a step of 30 at a ratio of 1.5.
    const int step = static_cast<int>(std::lround(20 * ratio));
    horizontalScrollBar()->setSingleStep(step);
    verticalScrollBar()->setSingleStep(step);
}

QPoint PictureView::Scroll() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void PictureView::ScrollTo(QPoint devicePixel)
{
    // setValue limits the position to the bar's range, so callers may pass positions below 0 or
    // past the end, as a drag or a zoom near an edge does.
    horizontalScrollBar()->setValue(devicePixel.x());
    verticalScrollBar()->setValue(devicePixel.y());
    viewport()->update();
}

void PictureView::ZoomToFit()
{
    fitting_ = true;
    zoom_ = FitZoom();
    UpdateScrollBars();
    ScrollTo(QPoint(0, 0));
    // Needed even after ScrollTo: if the scroll values stay the same, scrollContentsBy is not
    // called, yet another picture pixel may now lie under the mouse.
    ReportMouse();
    emit ZoomChanged();
    emit ZoomShown();
}

void PictureView::ZoomTo(double zoom, std::optional<QPointF> anchor)
{
    // A grid too large to hold zooms out as far as it takes to fit.
    zoom = std::clamp(zoom, tiles_ ? std::min(kLeastZoom, FitZoom()) : kLeastZoom, kGreatestZoom);
    const double ratio = DeviceRatio();
    QPointF at(DeviceViewport().width() / 2.0, GridRoom() / 2.0);
    // An anchor over the strip is no point of the grid, so the middle of the grid's room serves
    // instead.
    if (anchor && anchor->y() * ratio < GridRoom())
        at = *anchor * ratio;
    const QPointF scroll = Scroll();
    // Worked out before zoom_ changes. With the anchor at 100, scroll 300 and zoom 2, this is
    // picture point 200; at zoom 4 the new scroll is 200 * 4 - 100 = 700, which puts point 200 at
    // 100 again. Near the grid's edges the scroll range may still shift it.
    const QPointF picturePoint = (at + scroll) / zoom_;
    // Ends the fit, so later resizes and new pictures keep the chosen zoom.
    fitting_ = false;
    zoom_ = zoom;
    UpdateScrollBars();
    const QPointF to = picturePoint * zoom_ - at;
    ScrollTo(QPoint(static_cast<int>(std::lround(to.x())), static_cast<int>(std::lround(to.y()))));
    ReportMouse();
    emit ZoomChanged();
    emit ZoomShown();
}

void PictureView::ZoomStep(int direction, std::optional<QPointF> anchor)
{
    // Below the least step, a grid too large to hold halves and doubles.
    constexpr double kSame = 1e-6;
    // Zooming out takes this branch from the least step downwards, zooming in only from below it,
    // so stepping in from the least step itself uses the ordinary steps. The tolerance treats a
    // zoom that is off by rounding as equal to it.
    if (tiles_
        && (direction < 0 ? zoom_ <= kLeastZoom * (1 + kSame) : zoom_ < kLeastZoom * (1 - kSame))) {
        const double fit = FitZoom();
        // With a least step of 1/16 and a fit of 0.02, zooming out goes 0.0625, 0.03125, 0.02, and
        // zooming in goes 0.02, 0.04, 0.0625, landing exactly on the ordinary steps again.
        ZoomTo(direction < 0 ? std::max(zoom_ / 2, fit) : std::min(zoom_ * 2, kLeastZoom), anchor);
        return;
    }
    ZoomTo(NextZoomStep(zoom_, direction), anchor);
}

std::optional<QPoint> PictureView::PixelAt(QPointF point) const
{
    const QPointF at = point * DeviceRatio();
    if (at.x() < 0 || at.y() < 0)
        return std::nullopt;
    const QSize content = ContentSize();
    // A grid shorter than its room ends early and the strip follows directly, so the border
    // between them is the smaller of the two heights.
    const int gridShown = std::min(content.height(), GridRoom());
    if (at.y() < gridShown) {
        // At zoom 2 and scroll 10, device position 5.5 is picture position 7.75 and so pixel 7.
        const QPointF p = (at + QPointF(Scroll())) / zoom_;
        const int x = static_cast<int>(std::floor(p.x()));
        const int y = static_cast<int>(std::floor(p.y()));
        if (x < picture_.width() && y < GridRows())
            return QPoint(x, y);
        return std::nullopt;
    }
    // With the grid ending at 400 and strip rows doubled, a mouse at 405 is in strip row 2. The
    // strip does not scroll, so no scroll is added.
    const int row = static_cast<int>(std::floor((at.y() - gridShown) / StripZoomDown()));
    const int x = static_cast<int>(std::floor(at.x() / StripZoomAcross()));
    if (row >= StripRows() || x >= picture_.width())
        return std::nullopt;
    // Strip rows are numbered on from the grid's last row, also for a tiled grid; callers tell the
    // two apart by comparing y with GridRows().
    return QPoint(x, GridRows() + row);
}

QPointF PictureView::PointOf(QPoint pixel) const
{
    const double ratio = DeviceRatio();
    if (pixel.y() < GridRows()) {
        // The reverse of PixelAt, aimed at the pixel's middle so that it survives rounding: pixel
        // 7 at zoom 2 and scroll 10 lands at 5, which PixelAt reads as 7.5 and so 7. A pixel
        // scrolled out of sight gives a point outside the viewport.
        const QPointF at = (QPointF(pixel) + QPointF(0.5, 0.5)) * zoom_ - QPointF(Scroll());
        return at / ratio;
    }
    const int gridShown = std::min(ContentSize().height(), GridRoom());
    const QPointF at((pixel.x() + 0.5) * StripZoomAcross(),
                     gridShown + (pixel.y() - GridRows() + 0.5) * StripZoomDown());
    return at / ratio;
}

void PictureView::DrawStrip(QImage& target, int top) const
{
    const int rows = StripRows();
    if (rows <= 0)
        return;
    const int down = StripZoomDown();
    const double across = StripZoomAcross();
    const int width = target.width();
    // The label boxes are copied whole at the strip's own size and centred
    // where their ticks are shown; only the bar above them is narrowed.
    int labelTop = picture_.height();
    for (const QRect& label : {parts_.BottomLabel, parts_.TopLabel})
        if (!label.isEmpty())
            labelTop = std::min(labelTop, std::max(label.top(), parts_.GridHeight));
    // Without labels labelTop stays at the picture's end and the whole strip is bar. With the grid
    // ending at row 600, labels from 630 and 645 rows in all, the bar has 30 rows and the labels
    // 15, or 60 and 30 device rows when doubled.
    const int barRows = labelTop - parts_.GridHeight;
    const ScaleTaps columns = MakeScaleTaps(width, picture_.width(), 1, across, 0);
    DrawScaledBand(picture_, parts_.GridHeight, columns,
                   MakeScaleTaps(barRows * down, barRows, 1, down, 0), target,
                   QRect(0, top, width, barRows * down), pool_.get());
    // Drawn after the bar, as it paints over the tick rows that the narrowing has just averaged.
    if (across < down)
        DrawTicks(target, top);
    const int labelRows = picture_.height() - labelTop;
    if (labelRows <= 0)
        return;
    const QRect labelsRect(0, top + barRows * down, width, labelRows * down);
    // An exact comparison is sound here: when nothing narrows the strip, StripZoomAcross returns
    // this same whole number as a double.
    if (across == down) {
        DrawScaledBand(picture_, labelTop, columns,
                       MakeScaleTaps(labelRows * down, labelRows, 1, down, 0), target, labelsRect,
                       pool_.get());
        return;
    }
    // The pieces below cover just their own boxes, so the rest of the rows is cleared here. The
    // temporary painter ends with the statement, before the image is written to again.
    QPainter(&target).fillRect(labelsRect.intersected(target.rect()), Qt::white);
    for (const QRect& label : {parts_.BottomLabel, parts_.TopLabel}) {
        const QRect box =
            QRect(label.left(), labelTop, label.width(), labelRows).intersected(picture_.rect());
        if (box.isEmpty())
            continue;
        // Cut out so that columns are counted from the box's own left edge.
        const QImage piece = picture_.copy(box);
        const int shownWidth = box.width() * down;
        const double middle = (box.left() + box.width() / 2.0) * across;
        // A box at 900, 60 wide, at 0.5 across has its middle at 465 and would start at 435; in a
        // viewport 480 wide it is held at 420 so that its end is not cut off. Where the two labels
        // overlap, the second covers the first.
        const int left = std::clamp(static_cast<int>(std::lround(middle - shownWidth / 2.0)), 0,
                                    std::max(0, width - shownWidth));
        DrawScaledBand(piece, 0, MakeScaleTaps(shownWidth, box.width(), 1, down, 0),
                       MakeScaleTaps(labelRows * down, labelRows, 1, down, 0), target,
                       QRect(left, labelsRect.top(), shownWidth, labelsRect.height()));
    }
}

// The tick marks of a narrowed strip, a device pixel wide at least where
// their columns are shown, so averaging never greys them away.
void PictureView::DrawTicks(QImage& target, int top) const
{
    if (parts_.TickRows <= 0 || parts_.TickTop < parts_.GridHeight)
        return;
    const int down = StripZoomDown();
    const double across = StripZoomAcross();
    const QRect rows(0, top + (parts_.TickTop - parts_.GridHeight) * down, target.width(),
                     parts_.TickRows * down);
    QPainter painter(&target);
    painter.fillRect(rows.intersected(target.rect()), Qt::white);
    // A factor of 0.3 rounds to 0 and is raised to 1, so a tick never vanishes.
    const int wide = std::max(1, static_cast<int>(std::lround(across)));
    for (const int x : {parts_.TickLeft, parts_.TickRight}) {
        if (x < 0 || x >= picture_.width())
            continue;
        // Held back from the right edge by its own width, so a tick in the last column stays fully
        // visible.
        const int at =
            std::min(static_cast<int>(std::floor((x + 0.5) * across)), target.width() - wide);
        painter.fillRect(QRect(at, rows.top(), wide, rows.height()).intersected(target.rect()),
                         Qt::black);
    }
}

void PictureView::paintEvent(QPaintEvent*)
{
    const QSize device = DeviceViewport();
    if (device.isEmpty())
        return;
    // The image is kept between paints and made anew only when the viewport's device size changes.
    if (screen_.size() != device)
        screen_ = QImage(device, QImage::Format_RGB32);
    // Painted on in device pixels; the ratio is the viewport's, set at the end.
    screen_.setDevicePixelRatio(1.0);
    screen_.fill(Qt::white);
    // After TakePicture the picture is null until a new one is set, and the viewport is plain
    // white.
    if (!picture_.isNull()) {
        const QSize content = ContentSize();
        const int gridShown = std::min(content.height(), GridRoom());
        const QPoint scroll = Scroll();
        if (tiles_) {
            tiles_->Paint(screen_, QRect(0, 0, device.width(), gridShown), zoom_, QPointF(scroll),
                          tiledScale_, tiledReduction_);
        } else {
            const ScaleTaps across =
                MakeScaleTaps(device.width(), picture_.width(), parts_.Cell, zoom_, scroll.x());
            const ScaleTaps down =
                MakeScaleTaps(gridShown, parts_.GridHeight, parts_.Cell, zoom_, scroll.y());
            DrawScaledBand(picture_, 0, across, down, screen_,
                           QRect(0, 0, device.width(), gridShown), pool_.get());
        }
        // Goes after the grid, which would cover it, and is clipped to the grid's shown rows.
        DrawOverlay(screen_, gridShown);
        DrawStrip(screen_, gridShown);
    }
    // With the ratio set, drawImage maps one image pixel to one device pixel. It has to be 1.0
    // while the strip is drawn, because QPainter scales its coordinates by an image's ratio.
    screen_.setDevicePixelRatio(DeviceRatio());
    QPainter(viewport()).drawImage(0, 0, screen_);
    if (tiles_)
        emit TilesPainted();
}

void PictureView::SetOverlay(std::shared_ptr<const OverlayGeometry> geometry, QRgb colour)
{
    overlay_ = std::move(geometry);
    overlayColour_ = colour;
    viewport()->update();
}

// Over the grid's data cells shown, never over its margin, the white beyond
// it or the bar strip.
void PictureView::DrawOverlay(QImage& target, int gridShown) const
{
    if (!overlay_ || overlay_->Empty())
        return;
    const QPointF scroll(Scroll());
    // The size comes from GridRows(), not the picture's height, so that a tiled grid, whose held
    // picture is just the strip, is measured in full.
    const QRect cells =
        DataCellsOnScreen(QSize(picture_.width(), GridRows()), parts_.Cell, zoom_, scroll);
    // The cross arms grow with the whole part of the screen's ratio, so they look about as long on
    // a dense screen.
    DrawOverlayOnScreen(target, *overlay_, PlacementIn(parts_.Cell, parts_.Reduction), zoom_,
                        scroll, cells.intersected(QRect(0, 0, target.width(), gridShown)),
                        overlayColour_, kOverlayCrossArm * StripZoomDown());
}

void PictureView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Only a fitted view follows the new size; a fixed zoom stays, and the scroll ranges adapt to
    // it.
    if (fitting_)
        zoom_ = FitZoom();
    UpdateScrollBars();
    viewport()->update();
    emit ZoomShown();
}

QString PictureView::ZoomText() const
{
    const QString percent = QStringLiteral("%1%").arg(std::lround(zoom_ * 100.0));
    return fitting_ ? QStringLiteral("Fit ") + percent : percent;
}

void PictureView::scrollContentsBy(int, int)
{
    // Repaints everything instead of shifting pixels, as the strip stays put while the grid moves.
    // The distances are not needed, since painting reads the bars' values.
    viewport()->update();
    ReportMouse();
}

// A picture moved under a mouse that has not moved reads anew.
void PictureView::ReportMouse()
{
    if (!viewport()->underMouse())
        return;
    const std::optional<QPoint> pixel = PixelAt(viewport()->mapFromGlobal(QCursor::pos()));
    emit Hovered(pixel.value_or(QPoint(-1, -1)));
}

void PictureView::mousePressEvent(QMouseEvent* event)
{
    // Tested before the plain left button, so a Shift click never starts a drag. Clicks on the
    // strip or beside the picture are swallowed without a signal.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)) {
        const std::optional<QPoint> pixel = PixelAt(event->position());
        if (pixel && pixel->y() < GridRows())
            emit ShiftClicked(*pixel);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        dragFrom_ = event->position().toPoint();
        dragScroll_ = Scroll();
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void PictureView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && dragFrom_) {
        dragFrom_.reset();
        viewport()->unsetCursor();
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void PictureView::mouseMoveEvent(QMouseEvent* event)
{
    if (dragFrom_ && (event->buttons() & Qt::LeftButton)) {
        // Measured from where the button went down, not from the last move, so rounding does not
        // add up. Moving 30 to the right at a ratio of 2 from scroll 200 gives 140.
        const QPointF moved = (event->position() - QPointF(*dragFrom_)) * DeviceRatio();
        ScrollTo(dragScroll_ - moved.toPoint());
    }
    // Read after the scroll, so a drag reports the pixel that is now under the mouse.
    const std::optional<QPoint> pixel = PixelAt(event->position());
    emit Hovered(pixel.value_or(QPoint(-1, -1)));
    event->accept();
}

void PictureView::wheelEvent(QWheelEvent* event)
{
    if ((event->modifiers() & Qt::ShiftModifier) && !(event->modifiers() & Qt::ControlModifier)) {
        // Sideways, as the wheel scrolls down: some systems turn a Shift
        // wheel into a sideways one themselves.
        const QPoint angle = event->angleDelta();
        const int delta = angle.y() != 0 ? angle.y() : angle.x();
        QScrollBar* bar = horizontalScrollBar();
        // Turning back one notch (-120) with step 20 and 3 lines moves 60 device pixels to the
        // right. Multiplying before dividing keeps small turns: -40 still moves 20.
        bar->setValue(bar->value()
                      - delta * bar->singleStep() * QApplication::wheelScrollLines() / 120);
        event->accept();
        return;
    }
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // One notch is 120; finer wheels add up to it.
    constexpr int kNotch = 120;
    // Turns of 50 add up to 150, make one step and leave 30 for the next. Turning the other way
    // first uses up what is left.
    turned_ += event->angleDelta().y();
    while (turned_ >= kNotch) {
        turned_ -= kNotch;
        ZoomStep(+1, event->position());
    }
    while (turned_ <= -kNotch) {
        turned_ += kNotch;
        ZoomStep(-1, event->position());
    }
    event->accept();
}

void PictureView::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->key() == Qt::Key_Home) {
        // Home and End move sideways within the rows on show; with Ctrl they go to the grid's
        // first or last corner.
        ScrollTo(ctrl ? QPoint(0, 0) : QPoint(0, verticalScrollBar()->value()));
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_End) {
        ScrollTo(ctrl ? QPoint(horizontalScrollBar()->maximum(), verticalScrollBar()->maximum())
                      : QPoint(horizontalScrollBar()->maximum(), verticalScrollBar()->value()));
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool PictureView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave)
        emit Left();
    return QAbstractScrollArea::viewportEvent(event);
}

CentralFit FitCentralArea(QSize picture, QSize room, int scrollBarExtent)
{
    const int w = picture.width();
    const int h = picture.height();
    if (w <= room.width() && h <= room.height())
        return {picture, false};
    // A bar for one direction takes room from the other, which may then
    // overflow too.
    bool across = w > room.width();
    bool down = h > room.height();
    if (across && !down)
        down = h + scrollBarExtent > room.height();
    // A picture of 790 by 1000 in a room of 800 by 600 overflows downwards; a bar of 15 makes 805
    // across, so both bars are needed. At 700 wide one bar is enough and the width becomes 715.
    if (down && !across)
        across = w + scrollBarExtent > room.width();
    const int width = std::min(w + (down ? scrollBarExtent : 0), room.width());
    const int height = std::min(h + (across ? scrollBarExtent : 0), room.height());
    // The room can be negative, because PictureRoom subtracts frame, menu and status line without
    // a lower limit; the size is kept at 0 or more.
    return {QSize(std::max(width, 0), std::max(height, 0)), true};
}

QSize PictureRoom(QSize available, const QMargins& frame, int menuBarHeight, int statusLineHeight)
{
    return available
         - QSize(frame.left() + frame.right(),
                 frame.top() + frame.bottom() + menuBarHeight + statusLineHeight);
}

// As the menu bar lays out its titles: each title's text in the style's item
// size, with the item spacing before each and the margins and panel around.
int MenuTitlesWidth(const QMenuBar& bar)
{
    const QStyle* style = bar.style();
    const int spacing = style->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, &bar);
    const int margin = style->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, &bar);
    const int panel = style->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, &bar);
    const QFontMetrics metrics = bar.fontMetrics();
    // One spacing is counted up front and one after each title. Titles 40 and 50 wide with spacing
    // 4, margin 1 and panel 1 need 2 + 2 + 4 + 44 + 54 = 106.
    int width = 2 * panel + 2 * margin + spacing;
    for (QAction* action : bar.actions()) {
        if (!action->isVisible() || action->isSeparator())
            continue;
        QStyleOptionMenuItem option;
        option.initFrom(&bar);
        option.menuItemType = QStyleOptionMenuItem::Normal;
        option.checkType = QStyleOptionMenuItem::NotCheckable;
        option.text = action->text();
        option.menuRect = bar.rect();
        // Measured with the mnemonic flag, so the ampersand that marks a shortcut letter adds no
        // width.
        const QSize text = metrics.size(Qt::TextShowMnemonic, action->text());
        width += style->sizeFromContents(QStyle::CT_MenuBarItem, &option, text, &bar).width()
               + spacing;
    }
    return width;
}

} // namespace tv

namespace tv {

StatusLine::StatusLine(QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);   // the window takes its size from the picture
}

void StatusLine::SetLeastWidth(int width)
{
    if (width == leastWidth_)
        return;
    leastWidth_ = width;
    updateGeometry();
}

QSize StatusLine::sizeHint() const
{
    QSize hint = QStatusBar::sizeHint();
    // The larger of the two wins: an own hint of 200 with a least width of 340 gives 340, while
    // the initial 0 leaves the hint as it is.
    hint.setWidth(std::max(hint.width(), leastWidth_));
    return hint;
}

} // namespace tv

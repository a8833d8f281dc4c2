/*
 * Shows the picture unscaled in a scroll area, and turns mouse moves and Ctrl with the wheel into
 * signals. For the sizes, PictureRoom takes the window's own parts off the screen's area,
 * FitCentralArea decides how large the central area is and whether it scrolls, and
 * PictureArea::Fit applies the result. SetPicture changes the image alone, so a picture of another
 * size needs Fit as well. MenuTitlesWidth gives a width that StatusLine can hold as its least.
 */
#include "main_window/picture_view.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QWheelEvent>

namespace tv {

PictureView::PictureView(QWidget* parent) : QWidget(parent)
{
    // Qt then does not erase the background before a paint, so the picture has to cover the whole
    // view; Fit gives the view the picture's size.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves would arrive only while a button is held down.
    setMouseTracking(true);
}

void PictureView::SetPicture(QImage picture)
{
    picture_ = std::move(picture);
    update();
}

void PictureView::paintEvent(QPaintEvent*)
{
    QPainter(this).drawImage(0, 0, picture_);
}

void PictureView::mouseMoveEvent(QMouseEvent* event)
{
    // The picture is drawn at 0,0 unscaled, so a position in the view is also the picture's pixel.
    emit Hovered(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void PictureView::leaveEvent(QEvent* event)
{
    emit Left();
    QWidget::leaveEvent(event);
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
    // A picture of 1000 x 590 in a room of 800 x 600 with bars of 15: it overflows across, and 590
    // + 15 = 605 is more than 600, so it scrolls down too.
    if (across && !down)
        down = h + scrollBarExtent > room.height();
    if (down && !across)
        across = w + scrollBarExtent > room.width();
    // The bar's thickness is added only as far as the room allows: 500 x 900 in 800 x 600 with
    // bars of 15 becomes 515 x 600.
    const int width = std::min(w + (down ? scrollBarExtent : 0), room.width());
    const int height = std::min(h + (across ? scrollBarExtent : 0), room.height());
    // The room turns negative when the window's parts need more than the screen has.
    return {QSize(std::max(width, 0), std::max(height, 0)), true};
}

QSize PictureRoom(QSize available, const QMargins& frame, int menuBarHeight, int statusLineHeight)
{
    return available - QSize(frame.left() + frame.right(),
                             frame.top() + frame.bottom() + menuBarHeight + statusLineHeight);
}

PictureArea::PictureArea(QWidget* parent) : QScrollArea(parent), view_(new PictureView)
{
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The view keeps the size Fit gives it instead of stretching with the viewport.
    setWidgetResizable(false);
    // What the picture does not cover is white, as the picture's own background.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(white);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    // The scroll area takes ownership of the view, which was created without a parent.
    setWidget(view_);
}

void PictureArea::Fit(QSize picture, const CentralFit& fit)
{
    // With a picture that fits, the bars are ruled out altogether, so neither can take room from
    // it.
    const Qt::ScrollBarPolicy policy = fit.Scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
    view_->setFixedSize(picture);
    setFixedSize(fit.Size);
}

void PictureArea::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QScrollArea::wheelEvent(event);
        return;
    }
    // One notch is 120; finer wheels add up to it.
    constexpr int kNotch = 120;
    turned_ += event->angleDelta().y();
    // A remainder of 100 and a turn of 150 make 250: two steps, with 10 kept for the next event.
    // Turning back first uses up what is left.
    while (turned_ >= kNotch) {
        turned_ -= kNotch;
        emit PixelScaleStep(+1);
    }
    while (turned_ <= -kNotch) {
        turned_ += kNotch;
        emit PixelScaleStep(-1);
    }
    event->accept();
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
    // Starts with one spacing and adds one after each title, so n titles have n + 1 spacings.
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
        // Measured with the mnemonic flag, so the "&" before a shortcut letter adds no width.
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
    // Tells the layout that sizeHint has changed; without it the new width would not be asked for.
    updateGeometry();
}

QSize StatusLine::sizeHint() const
{
    QSize hint = QStatusBar::sizeHint();
    hint.setWidth(std::max(hint.width(), leastWidth_));
    return hint;
}

} // namespace tv

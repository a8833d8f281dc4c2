// Showing the picture in the window: the central area fitted to it (scrolling
// only when it does not fit the screen), white beside a narrow picture, the
// status line under the mouse, and the window's place on the screen.

#include <utility>

#include <QCursor>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

#include "main_window/picture_view.h"
#include "main_window/preferences.h"
#include "main_window/tform1.h"
#include "map/picture_probe.h"
#include "platform/bitmap_canvas.h"
#include "platform/modal.h"

namespace tv {

void TForm1::PaintPicture()
{
    const QImage& picture = View->Picture();
    if (picture.isNull())
        return;
    const QSize before = size();
    const QSize room = PictureRoom(AvailableArea(*this).size(), FrameMargins(*this),
                                   MainMenu1->sizeHint().height(), statusBar()->sizeHint().height());
    const int bar = Area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Area);
    Area->Fit(picture.size(), FitCentralArea(picture.size(), room, bar));
    Status->SetLeastWidth(MenuTitlesWidth(*MainMenu1));
    layout()->invalidate();
    layout()->activate();
    View->update();
    // A window that grew past the screen's edge is brought back; the place
    // the user chose stays the stored one.
    if (isVisible() && size() != before) {
        KeepWindowInside();
        FormResize();
    }
    RefreshProbe();
}

const QImage& TForm1::Picture() const
{
    return View->Picture();
}

void TForm1::ShowEmptyPicture()
{
    QImage empty = NewBitmap(300, 20);
    empty.fill(Qt::white);
    View->SetPicture(std::move(empty));
    PaintPicture();
}

void TForm1::KeepWindowInside()
{
    const QRect kept = KeptClientInside(geometry(), FrameMargins(*this), AvailableArea(*this));
    if (kept != geometry()) {
        ProgramPlace = kept.topLeft();
        setGeometry(kept);
    }
}

void TForm1::ShowProbe(QPoint pixel)
{
    const QString text =
        state_.MapLoaded ? ProbeText(model_, CurrentView(), ProbePicture(model_, CurrentView(), pixel.x(), pixel.y()))
                  : QString();
    if (text.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(text);
}

// A new picture under a mouse that has not moved reads anew.
void TForm1::RefreshProbe()
{
    if (View->underMouse())
        ShowProbe(View->mapFromGlobal(QCursor::pos()));
    else
        statusBar()->clearMessage();
}

// Beside a picture narrower than the menu bar: white, as the picture's own
// background.
void TForm1::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    const QRect area = Area->geometry();
    QPainter(this).fillRect(QRect(area.right() + 1, area.top(), width() - area.right() - 1, area.height()),
                            Qt::white);
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (PlacedOnScreen)
        return;
    PlacedOnScreen = true;
    KeepWindowInside();
    if (IsOffscreen())
        return;
    // Until the window manager has framed the window its frame is only
    // estimated; once it is known, fit and place the window by it. The frame
    // comes without an event of its own, so look for it a few times.
    auto* watch = new QTimer(this);
    watch->setInterval(50);
    connect(watch, &QTimer::timeout, this, [this, watch, tries = 0]() mutable {
        if (frameGeometry() == geometry() && ++tries < 40)
            return;
        watch->deleteLater();
        PaintPicture();
        KeepWindowInside();
    });
    watch->start();
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm1::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    FormResize();
}

void TForm1::FormResize()
{
    if (isMinimized() || isMaximized() || state_.Tag != 1)
        return;
    // The client area's corner, the same corner start-up restores.
    const QPoint place = geometry().topLeft();
    if (ProgramPlace == place)
        return;
    StoreInteger(Profile, prefs::MainWindowX, place.x());
    StoreInteger(Profile, prefs::MainWindowY, place.y());
    state_.SavedLeft = static_cast<std::int16_t>(place.x());
    state_.SavedTop = static_cast<std::int16_t>(place.y());
}

} // namespace tv

// Showing the picture in the window: the window fitted to it until the user
// sizes it (fitted into the screen's room when larger), the status line
// under the mouse, and the window's place and size on the screen.

#include <algorithm>
#include <utility>

#include <QCursor>
#include <QLayout>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include "main_window/picture_view.h"
#include "main_window/preferences.h"
#include "main_window/tform1.h"
#include "map/map_place.h"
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
    const int menuWidth = MenuTitlesWidth(*MainMenu1);
    Status->SetLeastWidth(menuWidth);
    // Kept for the first map's picture: the empty start picture needs none.
    const bool reset = state_.MapLoaded && std::exchange(ViewToReset, false);
    if (state_.WindowFollowsPicture && !isMaximized() && !isFullScreen()) {
        // The window takes the picture's size while that fits the screen;
        // a larger picture gets the room there is, fitted into it.
        // The frame bar, when shown, stands above the status line.
        const int below =
            statusBar()->sizeHint().height()
            + (FrameStrip && FrameStrip->isVisibleTo(this) ? FrameStrip->sizeHint().height() : 0);
        const QSize room = PictureRoom(AvailableArea(*this).size(), FrameMargins(*this),
                                       MainMenu1->sizeHint().height(), below);
        const QSize whole = View->ViewportSizeAt(1.0);
        const bool fits = whole.width() <= room.width() && whole.height() <= room.height();
        QSize central = fits ? whole : View->ViewportSizeAt(View->FitZoomIn(room)).boundedTo(room);
        central.setWidth(std::max(central.width(), menuWidth));
        View->SetSizeHint(central);
        layout()->invalidate();
        resize(sizeHint());
        layout()->activate();
        // A window not yet shown lays out its parts only when shown; the
        // view's zoom below needs its size now.
        if (!isVisible())
            layout()->setGeometry(rect());
        ProgramZooms = true;
        if (fits) {
            View->ZoomTo(1.0);
            View->ScrollTo(QPoint(0, 0));
        } else {
            View->ZoomToFit();
        }
        ProgramZooms = false;
    } else if (reset) {
        // A new file in a window the user sized: whole at 100% when it
        // fits, else fitted.
        if (!isVisible())
            layout()->setGeometry(rect());
        const QSize whole = View->ViewportSizeAt(1.0);
        const QSize room = View->maximumViewportSize();
        ProgramZooms = true;
        if (whole.width() <= room.width() && whole.height() <= room.height()) {
            View->ZoomTo(1.0);
            View->ScrollTo(QPoint(0, 0));
        } else {
            View->ZoomToFit();
        }
        ProgramZooms = false;
    }
    View->viewport()->update();
    PlaceNotice();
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
    if (Tiles && state_.MapLoaded && pixel.x() >= 0 && pixel.y() >= 0) {
        ShowTiledProbe(pixel);
        return;
    }
    QString text;
    if (state_.MapLoaded && pixel.x() >= 0 && pixel.y() >= 0) {
        const PictureProbe probe = ProbePicture(model_, CurrentView(), pixel.x(), pixel.y());
        text = ProbeText(model_, CurrentView(), probe);
        // A raster's cell also says where it lies.
        if (probe.Where == PictureProbe::Place::Cell) {
            const std::string place = CellPlaceText(model_.Source, probe.Column, probe.Row);
            if (!place.empty())
                text += QStringLiteral("  ") + QString::fromStdString(place);
        }
    }
    if (text.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(text);
}

// A new picture under a mouse that has not moved reads anew.
void TForm1::RefreshProbe()
{
    if (View->viewport()->underMouse())
        ShowProbe(View->PixelAt(View->viewport()->mapFromGlobal(QCursor::pos()))
                      .value_or(QPoint(-1, -1)));
    else
        statusBar()->clearMessage();
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (PlacedOnScreen)
        return;
    PlacedOnScreen = true;
    // Shown, the menu bar and status line take their true heights.
    PaintPicture();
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
    StoreUserSize();
    FormResize();
    PlaceNotice();
}

void TForm1::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    FormResize();
}

void TForm1::StoreUserSize()
{
    if (isMinimized() || isMaximized() || isFullScreen() || state_.Tag != 1 || state_.BatchMode)
        return;
    // While the window follows the picture it has the size its parts ask
    // for (the picture area the picture's, the menu bar and status line
    // theirs); any other size is the user's, kept from now on and stored
    // with the place.
    const QSize client = geometry().size();
    const bool users = state_.WindowFollowsPicture
                         ? client != sizeHint()
                         : client != QSize(state_.SavedWidth, state_.SavedHeight);
    if (users) {
        state_.WindowFollowsPicture = false;
        state_.SavedWidth = client.width();
        state_.SavedHeight = client.height();
        StoreInteger(Profile, prefs::MainWindowWidth, client.width());
        StoreInteger(Profile, prefs::MainWindowHeight, client.height());
    }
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

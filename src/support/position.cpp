/*
 * Places dialogs by an offset from a reference window, keeps them on the screen and writes changed
 * offsets back to the settings. InitScreenMetrics has to run first: with the screen size still 0,
 * RestoreDialogPosition would push every dialog to the top left corner. Restoring works in two
 * stages, a first pull-back by the size known before showing, then an event filter that corrects
 * the place when the dialog is shown. SaveDialogPosition takes the offset from wherever the dialog
 * then stands.
 */
#include "support/position.h"

#include <algorithm>

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/screen_metrics.h"
#include "support/profile.h"

namespace tv {

std::int16_t CascadeStepX = 0;
std::int16_t CascadeStepY = 0;
std::int16_t ScreenWidth = 0;
std::int16_t ScreenHeight = 0;

namespace {

const QString kLocations = QStringLiteral("locations");

// Keeps the low 16 bits, as the stored offsets are 16-bit numbers.
std::int16_t Cut16(std::int32_t number)
{
    // Going through the unsigned type drops the high bits: 40000 becomes -25536 and 65537 becomes
    // 1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(number));
}

// Without a reference the offsets count from the screen's origin.
QPoint ReferencePlace(const QWidget* reference)
{
    return reference ? reference->pos() : QPoint(0, 0);
}

// Moves a dialog placed by its frame's corner inside the available area the
// first time it is shown, then goes.
class KeepInsideOnShow : public QObject {
public:
    // The dialog is the parent, so it deletes this filter even if it is never shown.
    KeepInsideOnShow(QWidget* dialog, QMargins margins) : QObject(dialog), margins_(margins) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            auto* dialog = static_cast<QWidget*>(watched);
            // pos() is the frame's corner but size() the client's, so the margins are added to get
            // the whole frame.
            const QRect frame(dialog->pos(), dialog->size().grownBy(margins_));
            const QRect kept = KeptInside(frame, AvailableArea(*dialog));
            if (kept.topLeft() != frame.topLeft())
                dialog->move(kept.topLeft());
            // Removed at once so that a second show is left alone. The object is still running its
            // own function, so its deletion has to wait for the event loop.
            watched->removeEventFilter(this);
            deleteLater();
        }
        // The event is only observed; returning true would keep it from the dialog.
        return false;
    }

private:
    QMargins margins_;
};

} // namespace

QMargins FrameMargins(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    // Equal rectangles mean that no frame has been reported yet, so the estimate below is used
    // then, as for a hidden window.
    if (window.isVisible() && frame != client)
        return {client.left() - frame.left(), client.top() - frame.top(),
                frame.right() - client.right(), frame.bottom() - client.bottom()};
    const ScreenMeasures m = MeasureScreen();
    return {m.FrameWidth, m.CaptionHeight + m.FrameHeight, m.FrameWidth, m.FrameHeight};
}

QRect AvailableArea(const QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, ScreenWidth, ScreenHeight);
}

QRect KeptInside(const QRect& frame, const QRect& area)
{
    QRect kept = frame;
    // Right and bottom are corrected before left and top, so a frame larger than the area ends at
    // its left and top edges. In an area from 0 to 999, a frame 200 wide at 900 moves to 800; one
    // 1200 wide goes first to -200, then to 0.
    if (kept.right() > area.right())
        kept.moveRight(area.right());
    if (kept.left() < area.left())
        kept.moveLeft(area.left());
    if (kept.bottom() > area.bottom())
        kept.moveBottom(area.bottom());
    if (kept.top() < area.top())
        kept.moveTop(area.top());
    return kept;
}

QRect KeptClientInside(const QRect& client, const QMargins& margins, const QRect& area)
{
    const QRect kept = KeptInside(client.marginsAdded(margins), area);
    // Steps back in from the kept frame to the client. With margins of 4 and 30, a client at (0,
    // 0) has its frame at (-4, -30); in an area starting at (0, 0) the client ends at (4, 30).
    return QRect(kept.topLeft() + QPoint(margins.left(), margins.top()), client.size());
}

void KeepInsideWhenShown(QWidget* dialog, const QWidget* reference)
{
    if (!dialog)
        return;
    // A dialog not yet shown has no real frame to measure, while a visible reference usually has.
    const QMargins margins = reference ? FrameMargins(*reference) : FrameMargins(*dialog);
    dialog->installEventFilter(new KeepInsideOnShow(dialog, margins));
}

void InitScreenMetrics()
{
    const ScreenMeasures m = MeasureScreen();
    CascadeStepX = Cut16(m.FrameWidth - m.BorderWidth);
    CascadeStepY = Cut16(m.CaptionHeight + m.FrameHeight - 2 * m.BorderHeight);
    ScreenWidth = Cut16(m.ScreenWidth);
    ScreenHeight = Cut16(m.ScreenHeight);
}

void RestoreDialogPosition(TProfile& profile, const QWidget* reference, QWidget* dialog,
                           PositionOffset& offset, const QString& name, std::int16_t step)
{
    if (!dialog)
        return;
    // The default place, used when nothing is stored: step 2 with a cascade step of 22 gives 44.
    const std::int16_t dx = Cut16(CascadeStepX * step);
    const std::int16_t dy = Cut16(CascadeStepY * step);

    // X alone marks both coordinates as unread. The profile's Section, Entry and DefaultText must
    // be set before each Value() call, which reads through them, and they stay changed afterwards.
    if (offset.X == -1) {
        profile.Section = kLocations;
        profile.Entry = name + QLatin1Char('X');
        profile.DefaultText = QString::number(dx);
        offset.X = Cut16(profile.Value());
        profile.Entry = name + QLatin1Char('Y');
        profile.DefaultText = QString::number(dy);
        offset.Y = Cut16(profile.Value());
    }

    const QPoint origin = ReferencePlace(reference);
    int left = origin.x() + offset.X;
    int top = origin.y() + offset.Y;

    // Pull back onto the primary screen; a dialog larger than the screen
    // ends at its left or top edge.
    const QSize size = dialog->frameGeometry().size();
    if (left + size.width() > ScreenWidth)
        left = ScreenWidth - size.width();
    if (left < 0)
        left = 0;
    if (top + size.height() > ScreenHeight)
        top = ScreenHeight - size.height();
    if (top < 0)
        top = 0;
    // The offset is not adjusted to the pull-back, so a dialog moved here counts as changed when
    // its position is saved.
    dialog->move(left, top);
    KeepInsideWhenShown(dialog, reference);
}

void SaveDialogPosition(TProfile& profile, const QWidget* reference, const QWidget* dialog,
                        PositionOffset& offset, const QString& name)
{
    if (!dialog)
        return;
    const QPoint origin = ReferencePlace(reference);

    // x() and y() include the frame, as move() does, so a saved place restores without drifting by
    // the title bar.
    const int ox = dialog->x() - origin.x();
    if (ox != offset.X) {
        offset.X = Cut16(ox);
        profile.Section = kLocations;
        profile.Entry = name + QLatin1Char('X');
        profile.SetValue(offset.X);
    }
    const int oy = dialog->y() - origin.y();
    if (oy != offset.Y) {
        offset.Y = Cut16(oy);
        profile.Section = kLocations;
        profile.Entry = name + QLatin1Char('Y');
        profile.SetValue(offset.Y);
    }
}

} // namespace tv

#pragma once
// Remembered dialog places: an offset from a reference window (the main
// window) kept in section "locations" under Name + "X" and Name + "Y".

#include <cstdint>

#include <QMargins>
#include <QRect>
#include <QString>

class QWidget;

namespace tv {

class TProfile;

struct PositionOffset {
    std::int16_t X = -1;   // -1: not yet read from the settings in this run
    std::int16_t Y = 0;
};

// Captured once by InitScreenMetrics.
extern std::int16_t CascadeStepX;   // frame width - border width
extern std::int16_t CascadeStepY;   // caption + frame height - 2 * border height
extern std::int16_t ScreenWidth;
extern std::int16_t ScreenHeight;

void InitScreenMetrics();

// Places `dialog` (created, not shown) at the reference's top-left plus the
// offset, reading the offset from the settings first when X is -1, and
// pulls it back onto the screen.
void RestoreDialogPosition(TProfile& profile, const QWidget* reference, QWidget* dialog,
                           PositionOffset& offset, const QString& name, std::int16_t step);

// Stores each coordinate of the dialog's offset that changed.
void SaveDialogPosition(TProfile& profile, const QWidget* reference, const QWidget* dialog,
                        PositionOffset& offset, const QString& name);

// Beyond the pull-back onto the screen: windows and dialogs are kept inside
// the available area of their screen (without panels and docks), frame and
// title bar included.

// The decoration around a top-level window: as the window manager drew it
// once the window is framed, else estimated from the screen measures.
QMargins FrameMargins(const QWidget& window);
// The available area of the screen the window is on, or of the primary one.
QRect AvailableArea(const QWidget& window);
// `frame` moved to lie inside `area`; one larger than the area starts at
// the area's left or top edge.
QRect KeptInside(const QRect& frame, const QRect& area);
// A window's client rectangle moved so that it and its frame `margins`
// around it lie inside `area`; the size stays.
QRect KeptClientInside(const QRect& client, const QMargins& margins, const QRect& area);
// When `dialog` is shown (at its final size, after it has been filled), moves
// it inside the available area; its frame is estimated as the reference's.
void KeepInsideWhenShown(QWidget* dialog, const QWidget* reference);

} // namespace tv

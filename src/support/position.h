#pragma once
// Remembered dialog places: an offset from a reference window (the main
// window) kept in section "locations" under Name + "X" and Name + "Y".

#include <cstdint>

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

} // namespace tv

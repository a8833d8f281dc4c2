#pragma once
// Whether a window can be shown, judged before any Qt application object
// exists: Qt's platform plugins end the process with an abort when they
// cannot reach the display they were given, so the program asks first.

#include <QString>

namespace tv {

struct DisplayVerdict {
    bool Usable = false;
    // Set when Usable is false because a display was named but cannot be
    // opened, e.g. "DISPLAY=:99"; empty when none was named at all.
    QString Unreachable;
    // The platform list to hand to Qt when one had to be chosen (the
    // caller's QT_QPA_PLATFORM otherwise stays as it is); may be empty.
    QByteArray Platform;
};

// Looks at QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY and XDG_SESSION_TYPE and
// tries the displays they name. A platform that needs no display (offscreen,
// minimal, vnc, ...) counts as usable.
DisplayVerdict ProbeDisplay();

// The X11 display `name` (as DISPLAY holds it) accepts a connection.
bool X11DisplayOpens(const QByteArray& name);
// The Wayland compositor's socket `name` (as WAYLAND_DISPLAY holds it,
// relative to XDG_RUNTIME_DIR unless absolute) accepts a connection.
bool WaylandDisplayOpens(const QByteArray& name);

} // namespace tv

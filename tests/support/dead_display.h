#pragma once
// An X display number with no server behind it, for the tests of a display
// that cannot be opened.

#include <QByteArray>
#include <QFile>
#include <QString>

#include "platform/display_probe.h"

namespace tv {

inline QByteArray DeadX11Display()
{
    for (int n = 99; n > 50; --n) {
        const QByteArray name = ':' + QByteArray::number(n);
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) && !X11DisplayOpens(name))
            return name;
    }
    return ":99";
}

} // namespace tv

// Build-time tool: writes the program's emblem as the PNG icons of the
// hicolor theme, OUTPUT/NxN/apps/tessaview.png for each size given, from the
// same drawing as the window icon, so the desktop and the window show one
// picture.

#include <cstdio>

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include "support/emblem.h"

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: tessaview_icons OUTPUT_FOLDER SIZE...\n");
        return 2;
    }
    const QString root = arguments.at(1);
    for (const QString& sizeText : arguments.mid(2)) {
        bool ok = false;
        const int side = sizeText.toInt(&ok);
        if (!ok || side < 16 || side > 1024) {
            std::fprintf(stderr, "tessaview_icons: not an icon size: %s\n", qPrintable(sizeText));
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(side);
        const QString file = folder + QStringLiteral("/tessaview.png");
        if (!QDir().mkpath(folder) || !tv::DrawEmblem(side, side).save(file, "PNG")) {
            std::fprintf(stderr, "tessaview_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}

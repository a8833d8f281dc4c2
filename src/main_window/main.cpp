// Program entry: picks the platform, builds the main window, runs start-up
// and the message loop, and returns the exit status.

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QStringList>

#include "main_window/tform1.h"
#include "support/emblem.h"

namespace {
bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

// Without a display nobody reads Qt's own chatter (a missing runtime folder,
// window hints the offscreen platform ignores); a script's standard error
// should carry only the run's errors. Critical and fatal messages still pass.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
        std::fflush(stderr);
    }
}
} // namespace

int main(int argc, char** argv)
{
    // Taken before QApplication, which removes the arguments it understands.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    if (!HasDisplay()) {
        if (arguments.isEmpty()) {
            std::fprintf(stderr,
                         "tessaview: the window needs a display, and none is set (DISPLAY or "
                         "WAYLAND_DISPLAY). Give the batch keywords to run without one.\n");
            return 2;
        }
        // A batch run needs no one to look at it.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qInstallMessageHandler(QuietMessages);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaview"));
    QApplication::setWindowIcon(tv::ProgramIcon());
    QApplication::setDesktopFileName(QStringLiteral("io.github.tessaview.Tessaview"));

    tv::TForm1 form({QCoreApplication::applicationFilePath(), arguments});
    if (!form.FormCreate())
        return 2;
    form.show();
    const int status = app.exec();
    return status != 0 ? status : form.ExitStatus;
}

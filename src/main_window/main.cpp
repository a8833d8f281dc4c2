// Program entry: answers --help, --version and --items, picks the platform, builds the
// main window, runs start-up and the message loop, and returns the exit status.

#include <cstdio>
#include <optional>

#include <malloc.h>

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QStringList>

#include "batch/command_line.h"
#include "batch/item_listing.h"
#include "main_window/tform1.h"
#include "map/data_file.h"
#include "platform/console.h"
#include "platform/display_probe.h"
#include "platform/file_names.h"
#include "platform/picture_font.h"
#include "platform/terminal_text.h"
#include "support/emblem.h"

namespace {

// Without a display nobody reads Qt's own chatter (a missing runtime folder,
// window hints the offscreen platform ignores); a script's standard error
// should carry only the run's errors. Critical and fatal messages still pass.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        tv::WriteConsoleLine(qFormatLogMessage(type, context, message));
    }
}

// A run nobody watches needs no plugin but the offscreen platform: Qt then
// finds no image-format or icon plugins to load (the menu bar's own icon
// would load them all). Only where the platform sits in Qt's own folder and
// the caller has named no plugin folders. True when the path was set, to be
// taken back once the platform is loaded.
bool LoadOnlyThePlatformPlugin()
{
    if (qEnvironmentVariableIsSet("QT_PLUGIN_PATH")
        || qEnvironmentVariableIsSet("QT_QPA_PLATFORM_PLUGIN_PATH"))
        return false;
    const QString platforms =
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    if (!QFile::exists(platforms + QStringLiteral("/libqoffscreen.so")))
        return false;
    qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", QFile::encodeName(platforms));
    QCoreApplication::setLibraryPaths({});
    return true;
}

void Print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// --items: what a data file holds, read as a load reads it; no display, no
// settings. A command line of another form after --items is refused.
int AnswerItems(const QStringList& arguments)
{
    const std::optional<tv::ItemsRequest> request = tv::ItemsRequestOf(arguments);
    if (!request) {
        tv::SayOnStandardError(
            QStringLiteral("--items takes one data file: %1").arg(tv::ItemsUsage));
        return 2;
    }
    const tv::ItemListingRun run = tv::ListItems(request->File, request->Json);
    if (!run.Error.isEmpty())
        tv::SayOnStandardError(run.Error);
    std::fwrite(run.Output.constData(), 1, std::size_t(run.Output.size()), stdout);
    std::fflush(stdout);
    return run.Status;
}

} // namespace

int main(int argc, char** argv)
{
    // The reader's and writers' threads each took a malloc arena of their
    // own, and glibc keeps what a thread freed there: a series read ahead
    // while its pictures were compressed grew to three times its working
    // size. Two arenas keep it near that size at no cost in speed.
    mallopt(M_ARENA_MAX, 2);

    // Taken before QApplication, which removes the arguments it understands.
    // File names are bytes: a name that is not UTF-8 keeps them.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << tv::FileNameText(QByteArray(argv[i]));

    // Answered before anything else: no display, no settings.
    const tv::StartRequest request = tv::StartRequestOf(arguments);
    if (request == tv::StartRequest::Help) {
        Print(stdout, tv::UsageText());
        return 0;
    }
    if (request == tv::StartRequest::Version) {
        Print(stdout, QStringLiteral("tessaview " TESSAVIEW_VERSION "\n"));
        return 0;
    }
    if (request == tv::StartRequest::Items)
        return AnswerItems(arguments);
    // A raster's reader program starts now, so that GDAL's libraries load
    // while Qt and the rest start here (bench/time_raster.sh times a run
    // without, TESSAVIEW_READER_EARLY=0).
    if (request == tv::StartRequest::Judged && qgetenv("TESSAVIEW_READER_EARLY") != "0") {
        for (const QString& argument : arguments) {
            if (argument.startsWith(QStringLiteral("LOAD="), Qt::CaseInsensitive)) {
                tv::PrepareToReadDataFile(tv::FileNameString(argument.mid(5)));
                break;
            }
        }
    }

    // Asked before Qt loads its platform plugin, which aborts on a display it
    // cannot open. A display that cannot be opened counts as none.
    const tv::DisplayVerdict display = tv::ProbeDisplay();
    if (!display.Usable) {
        if (arguments.isEmpty() || request == tv::StartRequest::OpenFile
            || tv::NamesASeries(arguments)) {
            tv::SayOnStandardError(display.Unreachable.isEmpty()
                                       ? QStringLiteral("the window needs a display, and none is set "
                                                        "(DISPLAY or WAYLAND_DISPLAY). Give the batch "
                                                        "keywords to run without one.")
                                       : QStringLiteral("no display could be opened (%1), and the "
                                                        "window needs one. Give the batch keywords to "
                                                        "run without one.")
                                             .arg(tv::TerminalText(display.Unreachable)));
            return 2;
        }
        // A batch run needs no one to look at it.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (!display.Platform.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", display.Platform);
    }
    const bool offscreen = qgetenv("QT_QPA_PLATFORM") == "offscreen";
    if (offscreen)
        qInstallMessageHandler(QuietMessages);
    // A batch run without a window to see: the picture font is our own file,
    // and no icon or plugin is needed.
    const bool unseen = offscreen && !arguments.isEmpty() && request == tv::StartRequest::Judged
                     && !tv::NamesASeries(arguments);
    bool pluginPathSet = false;
    if (unseen) {
        tv::UsePictureFontAlone();
        pluginPathSet = LoadOnlyThePlatformPlugin();
    }

    QApplication app(argc, argv);
    if (pluginPathSet)
        qunsetenv("QT_QPA_PLATFORM_PLUGIN_PATH"); // the programs a run starts find their own
    QApplication::setApplicationName(QStringLiteral("Tessaview"));
    if (!unseen)
        QApplication::setWindowIcon(tv::ProgramIcon());
    QApplication::setDesktopFileName(QStringLiteral("io.github.tessaview.Tessaview"));

    tv::TForm1 form({QCoreApplication::applicationFilePath(), arguments});
    if (!form.FormCreate())
        return 2;
    form.show();
    const int status = app.exec();
    return status != 0 ? status : form.ExitStatus();
}

#pragma once
// The window benchmarks' start: a grid file written into a temporary
// folder with a settings file naming it, the program's window opened on it
// offscreen at 1270 x 720 with messages answered at once (nobody sits at a
// benchmark), drawn with 4 threads unless TESSAVIEW_THREADS says otherwise.

#include <cstdio>
#include <memory>
#include <string>

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "grid_file.h"
#include "main_window/picture_view.h"
#include "main_window/tform1.h"
#include "platform/modal.h"

namespace tv::bench {

// Before the QApplication is made.
inline void PrepareWindowBench()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TESSAVIEW_THREADS"))
        qputenv("TESSAVIEW_THREADS", "4");
}

struct BenchWindow {
    QTemporaryDir folder;
    std::unique_ptr<tv::TForm1> form;

    tv::PictureView& View() const { return *qobject_cast<tv::PictureView*>(form->centralWidget()); }
    QAction* Action(const char* name) const
    {
        return form->findChild<QAction*>(QString::fromLatin1(name));
    }
};

// A side x side grid of `values` items, `settings` added to the [main]
// section after Map=. Null, having said why on stderr as `name`, when the
// window does not open with the grid loaded.
inline std::unique_ptr<BenchWindow> OpenBenchWindow(const char* name, int side, int values,
                                                    const QByteArray& settings)
{
    auto bench = std::make_unique<BenchWindow>();
    const std::string data = QDir(bench->folder.path()).filePath("grid.txt").toStdString();
    if (!WriteGridFile(data, side, side, values)) {
        std::fprintf(stderr, "%s: cannot write %s\n", name, data.c_str());
        return nullptr;
    }
    QFile ini(QDir(bench->folder.path()).filePath("tessaview.INI"));
    if (!ini.open(QIODevice::WriteOnly)
        || ini.write("[main]\nMap=" + QByteArray::fromStdString(data) + "\n" + settings) < 0) {
        std::fprintf(stderr, "%s: cannot write the settings file\n", name);
        return nullptr;
    }
    ini.close();
    QDir::setCurrent(bench->folder.path());
    tv::SetModalHook([](QDialog&) { return 1; });
    bench->form = std::make_unique<tv::TForm1>(
        tv::StartupEnvironment{QStringLiteral("/usr/local/bin/tessaview"), {}});
    if (!bench->form->FormCreate() || !bench->form->State().MapLoaded) {
        std::fprintf(stderr, "%s: the grid did not load\n", name);
        return nullptr;
    }
    bench->form->show();
    bench->form->resize(1270, 720);
    QApplication::processEvents();
    return bench;
}

} // namespace tv::bench

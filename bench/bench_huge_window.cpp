// The window on a raster too large for its memory budget (the one
// bench/time_huge.sh makes): the time from start until the fitted view is
// painted with every tile it asks for, then zoom steps in from the fit to
// 1600% and pan steps at 100%, each until painted with every tile, and the
// window's peak memory. Offscreen, 1270 x 720.
//
//   bench_huge_window FILE [PAN_STEPS]

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "main_window/grid_tiles.h"
#include "main_window/picture_view.h"
#include "main_window/tform1.h"
#include "platform/modal.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The kernel's high-water mark for the whole process, loading included; Linux gives ru_maxrss in
// kilobytes.
long PeakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Painted, and painted again as tiles come, until none is missing.
void PaintWhole(tv::PictureView& view)
{
    // Grabbing renders the viewport before it returns, so the state of the tiles tested next is
    // that of a finished paint. When Tiles() is null the picture is held whole and this one paint
    // is enough.
    view.viewport()->grab();
    while (view.Tiles() && view.Tiles()->Incomplete()) {
        view.Tiles()->FinishReading();
        // Tiles that have come are on the picture only after another paint, and that paint decides
        // whether the loop ends.
        view.viewport()->grab();
    }
}

// The peak memory of the raster readers this process started, summed.
long ReaderPeakMiB()
{
    // Only direct children still running when this is called are found. Their peaks may fall at
    // different times, so the sum is an upper bound on what they held together.
    long kilobytes = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        QFile status(QStringLiteral("/proc/") + entry + QStringLiteral("/status"));
        // Folders of /proc that are no process have no status file, and a process may end between
        // the listing and this open.
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(status.readAll());
        // The line breaks on both sides make the whole line match: process 12 must not pick up the
        // children of 123.
        if (!text.contains(QStringLiteral("\nPPid:\t%1\n").arg(getpid())))
            continue;
        // The peak resident size: from "VmHWM:   5120 kB" the text after the label, trimmed and
        // cut at its first space, gives 5120. An entry without the line adds nothing.
        const qsizetype at = text.indexOf(QStringLiteral("VmHWM:"));
        if (at >= 0)
            kilobytes += text.mid(at + 6).trimmed().section(QLatin1Char(' '), 0, 0).toLong();
    }
    return kilobytes / 1024;
}

void Report(const char* what, std::vector<double> ms)
{
    // No zoom steps are timed when the fitted view is already at 1600%.
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    std::printf("%-40s median %7.1f ms  slowest %7.1f ms  (%zu steps)\n", what, ms[ms.size() / 2],
                ms.back(), ms.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_huge_window FILE [PAN_STEPS]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Made absolute while the current folder is still the caller's; it changes below.
    const QString file = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
    const int panSteps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 12;
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    // Set before the window exists, so that a dialog during loading is answered as well.
    tv::SetModalHook([](QDialog&) { return 1; });

    // The clock covers building the window and opening the file, but not the start of
    // QApplication.
    const auto start = Clock::now();
    tv::TForm1 form(tv::StartupEnvironment{QStringLiteral("/usr/local/bin/tessaview"), {file}});
    if (!form.FormCreate() || !form.State().MapLoaded) {
        std::fprintf(stderr, "bench_huge_window: %s did not load\n", argv[1]);
        return 1;
    }
    form.show();
    form.resize(1270, 720);
    // Lets the show and the resize take effect, so that the fit is worked out for the final
    // viewport.
    QApplication::processEvents();
    auto& view = *qobject_cast<tv::PictureView*>(form.centralWidget());
    view.ZoomToFit();
    // A single paint with whatever tiles are there; PaintWhole then adds the wait for the rest.
    view.viewport()->grab();
    const double firstPaint = MsSince(start);
    PaintWhole(view);
    const double fitted = MsSince(start);
    // Without tiles the steps below would time another way of drawing, so the run ends as a
    // failure.
    if (!view.Tiles()) {
        std::fprintf(stderr, "bench_huge_window: %s was read whole (within the memory budget)\n",
                     argv[1]);
        return 1;
    }
    std::printf("%-40s %7.1f ms\n", "start to the first picture", firstPaint);
    std::printf("%-40s %7.1f ms  (1:%d)\n", "start to the fitted view, every tile", fitted,
                view.Tiles()->ShownLevel());

    std::vector<double> zooms;
    QAction* zoomIn = form.findChild<QAction*>(QStringLiteral("ZoomIn1"));
    // The margin keeps a zoom that rounding leaves just under 16 from costing one more step. The
    // loop counts on each trigger raising the zoom.
    while (view.Zoom() < 16.0 - 1e-9) {
        const auto step = Clock::now();
        zoomIn->trigger();
        PaintWhole(view);
        zooms.push_back(MsSince(step));
    }
    view.ZoomTo(1.0);
    // Not timed: the first pan step should pay only for the tiles it uncovers itself.
    PaintWhole(view);
    std::vector<double> pans;
    for (int i = 0; i < panSteps; ++i) {
        const auto step = Clock::now();
        const QPoint at = view.Scroll();
        // Moves on diagonally, so that new strips appear on two sides: a 1200 x 700 viewport goes
        // 300 right and 140 down.
        view.ScrollTo(at + QPoint(view.viewport()->width() / 4, view.viewport()->height() / 5));
        PaintWhole(view);
        pans.push_back(MsSince(step));
    }
    Report("zoom step in, fit to 1600%", zooms);
    Report("pan step at 100%, a quarter viewport", pans);
    std::printf("%-40s %7ld MiB  (tiles kept %llu MiB)\n", "window peak memory", PeakMiB(),
                static_cast<unsigned long long>(view.Tiles()->KeptBytes() >> 20));
    // Asked while the window is still open, as readers that have ended are no longer in /proc.
    std::printf("%-40s %7ld MiB\n", "raster readers' peak memory, summed", ReaderPeakMiB());
    return 0;
}

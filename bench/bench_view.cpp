// What the user waits for in the window, on a 2000 x 2000 grid drawn with 4
// threads (TESSAVIEW_THREADS, unless set already) in a 1270 x 720 window:
// a change of colour scale, inversion or range until the view has painted
// it, a zoom or pan step until painted, and the memory a switch to 9 pixels
// a cell takes. Each line is the median and the slowest of the runs, the
// window's own commands triggered and the view repainted at once.
//
//   bench_view [SIDE [RUNS]]

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QScrollBar>

#include "bench_window.h"
#include "main_window/picture_view.h"
#include "main_window/tform1.h"

namespace {

// This mark never falls, so a difference of two calls shows only growth beyond the highest point
// reached earlier.
long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs the step with its run number, which lets a caller alternate between two states, and times
// it together with the paint it causes. At least one run is needed for a median; of 15 runs it is
// the eighth fastest. The limit is only printed beside the result: exceeding it does not fail the
// run.
void Time(const char* what, int runs, const std::function<void(int)>& step, tv::PictureView& view,
          double limit)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        step(i);
        // Paints before returning, where update() would only queue the paint and leave it outside
        // the measured time.
        view.viewport()->repaint();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s median %7.2f ms  slowest %7.2f ms  (limit %g ms)\n", what, ms[ms.size() / 2],
                ms.back(), limit);
}

} // namespace

int main(int argc, char** argv)
{
    tv::bench::PrepareWindowBench();
    QApplication app(argc, argv);
    const int side = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 15;

    const std::unique_ptr<tv::bench::BenchWindow> bench =
        tv::bench::OpenBenchWindow("bench_view", side, 1, "Scale=4\n");
    // OpenBenchWindow has already printed the reason.
    if (!bench)
        return 1;
    // Both references point into the window that bench owns, so bench has to live until the end of
    // main.
    tv::TForm1& form = *bench->form;
    tv::PictureView& view = bench->View();
    const auto action = [&](const char* name) { return bench->Action(name); };
    std::printf("%d x %d cells, picture %d x %d, view %d x %d device pixels, %s threads\n", side,
                side, form.Picture().width(), form.Picture().height(), view.viewport()->width(),
                view.viewport()->height(), qgetenv("TESSAVIEW_THREADS").constData());

    // Even runs choose one scale and odd runs the other, so no run selects the scale already set.
    Time(
        "colour scale change, drawn and shown", runs,
        [&](int i) { action(i % 2 ? "CSN3" : "CSN7")->trigger(); }, view, 60);
    Time(
        "inversion, drawn and shown", runs, [&](int) { action("CSN20")->trigger(); }, view, 60);
    Time(
        "range change (Use Scale Settings), drawn and shown", runs,
        [&](int) { action("UseScaleSettings1")->trigger(); }, view, 60);
    action("ZoomFit1")->trigger();
    // Nothing moves here: update() marks the whole viewport as needing paint, and the repaint in
    // Time does the work.
    Time(
        "pan step at Fit (repaint only)", runs, [&](int) { view.viewport()->update(); }, view, 16);
    // In on even runs and out on odd ones, so the view stays within a step of Fit. An odd number
    // of runs ends one step in, which the next command undoes.
    Time(
        "zoom step in and out from Fit", runs,
        [&](int i) { action(i % 2 ? "ZoomOut1" : "ZoomIn1")->trigger(); }, view, 16);
    action("ZoomActual1")->trigger();
    Time(
        "pan step at 100% (a page across)", runs,
        [&](int i) {
            QScrollBar* bar = view.horizontalScrollBar();
            // A page right, then a page back: the view swings between two places however many runs
            // there are, instead of stopping at the end of the bar.
            bar->setValue(i % 2 ? bar->value() - bar->pageStep() : bar->value() + bar->pageStep());
        },
        view, 16);
    Time(
        "zoom step 100% <-> 200%", runs,
        [&](int i) { action(i % 2 ? "ZoomOut1" : "ZoomIn1")->trigger(); }, view, 16);
    // Sets the zoom outright, since the runs before may have ended on either side of their pair.
    view.ZoomTo(1.0 / 3);
    Time(
        "pan step at 1/3 (a page down)", runs,
        [&](int i) {
            QScrollBar* bar = view.verticalScrollBar();
            // The same swing between two places, down and up.
            bar->setValue(i % 2 ? bar->value() - bar->pageStep() : bar->value() + bar->pageStep());
        },
        view, 16);

    // A coastline of 100,000 vertices over the whole grid, drawn over the
    // view at the screen's resolution on every paint.
    {
        auto coast = std::make_shared<tv::OverlayGeometry>();
        tv::OverlayPath path;
        for (int i = 0; i < 100000; ++i) {
            // One full turn in 100,000 equal parts. The last vertex lies one part short of the
            // first, and closing the path joins them.
            const double t = i * 6.283185307179586 / 100000;
            // The radius swings 40 times between 0.15 and 0.45 of the side. On 2000 cells that is
            // 300 to 900 around the centre at 1000, so the line stays between 100 and 1900, inside
            // the grid.
            const double r = side * (0.3 + 0.15 * std::sin(t * 40));
            path.points.push_back({side / 2.0 + r * std::cos(t), side / 2.0 + r * std::sin(t)});
        }
        path.closed = true;
        coast->paths.push_back(std::move(path));
        view.SetOverlay(coast, qRgb(255, 0, 255));
        // At Fit the whole outline is in view, at 100% below only a part of it, with the same
        // number of vertices behind both.
        action("ZoomFit1")->trigger();
        Time(
            "pan step at Fit, 100,000-vertex overlay", runs,
            [&](int) { view.viewport()->update(); }, view, 16);
        action("ZoomActual1")->trigger();
        Time(
            "pan step at 100%, 100,000-vertex overlay", runs,
            [&](int i) {
                QScrollBar* bar = view.horizontalScrollBar();
                bar->setValue(i % 2 ? bar->value() - bar->pageStep()
                                    : bar->value() + bar->pageStep());
            },
            view, 16);
        // Takes the overlay off again, so that the switch below is timed and its memory measured
        // without it.
        view.SetOverlay(nullptr, 0);
        view.ZoomTo(1.0 / 3);
    }

    // Read just before the switch. If the switch needs less than some earlier step did, the growth
    // printed is 0.
    const long before = PeakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    action("PCN9")->trigger();
    // The time runs until the new picture is on the view, not just until the command returns.
    view.viewport()->repaint();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double picture = double(form.Picture().sizeInBytes()) / (1 << 20);
    // What one screenful takes at 4 bytes a pixel, to set against the whole picture: 1270 x 720
    // would be about 3.5 MiB.
    const double screen =
        double(view.viewport()->width()) * view.viewport()->height() * 4 / (1 << 20);
    std::printf(
        "to 9 pixels a cell: %.0f ms; picture %d x %d = %.0f MiB, screen %.1f MiB; peak memory "
        "%.0f MiB before, %.0f MiB after (grew %.0f MiB)\n",
        ms, form.Picture().width(), form.Picture().height(), picture, screen, before / 1024.0,
        PeakKilobytes() / 1024.0, (PeakKilobytes() - before) / 1024.0);
    // Clears the hook that OpenBenchWindow set.
    tv::SetModalHook({});
    return 0;
}

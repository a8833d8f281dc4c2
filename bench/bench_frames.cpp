// Moving through the items in the window, on a 2000 x 2000 grid of five
// items at 1 pixel a cell, drawn with 4 threads (TESSAVIEW_THREADS, unless
// set already): a step to the next item until the view has painted it,
// with the picture drawn ahead and without, and playing at 10 items a
// second on the window's own timer: how many frames were shown in the
// time, and the gaps between them.
//
//   bench_frames [SIDE [RUNS [SECONDS]]]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "bench_window.h"
#include "main_window/picture_view.h"
#include "main_window/tform1.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

void Report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-48s median %7.2f ms  slowest %7.2f ms  (%zu)\n", what, ms[ms.size() / 2], ms.back(),
                ms.size());
}

// Lets the worker threads finish what they draw ahead.
void Settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char** argv)
{
    tv::bench::PrepareWindowBench();
    QApplication app(argc, argv);
    const int side = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 15;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 5;

    const std::unique_ptr<tv::bench::BenchWindow> bench =
        tv::bench::OpenBenchWindow("bench_frames", side, 5, "Scale=1\nPlaySpeed=10\n");
    if (!bench)
        return 1;
    tv::TForm1& form = *bench->form;
    tv::PictureView& view = bench->View();
    const auto action = [&](const char* name) { return bench->Action(name); };
    std::printf("%d x %d cells, %d items, picture %d x %d, view %d x %d, %s threads\n", side, side,
                form.State().VarCount, form.Picture().width(), form.Picture().height(),
                view.viewport()->width(), view.viewport()->height(), qgetenv("TESSAVIEW_THREADS").constData());

    // Steps one way: the next picture was drawn ahead while the last was shown.
    std::vector<double> ahead, cold;
    for (int i = 0; i < runs; ++i) {
        Settle(150);
        const auto start = Clock::now();
        action("NextItem1")->trigger();
        view.viewport()->repaint();
        ahead.push_back(Ms(start));
    }
    Report("step, the next picture drawn ahead", ahead);
    // Back and forth: each step is to the picture not drawn ahead.
    for (int i = 0; i < runs; ++i) {
        Settle(150);
        const auto start = Clock::now();
        action(i % 2 ? "NextItem1" : "PreviousItem1")->trigger();
        view.viewport()->repaint();
        cold.push_back(Ms(start));
    }
    Report("step, drawn when asked", cold);

    // Play at 10 a second on the window's own timer; every new picture shown
    // counts as a frame.
    std::vector<double> gaps;
    int frames = 0;
    auto last = Clock::now();
    QObject::connect(&view, &tv::PictureView::ZoomShown, &view, [&] {
        if (!form.State().Playing)
            return;
        const auto now = Clock::now();
        if (frames > 0)
            gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        ++frames;
    });
    action("Play1")->trigger();
    Settle(seconds * 1000);
    action("Play1")->trigger();
    std::printf("play at 10 a second for %d s: %d frames shown (%d due)\n", seconds, frames, seconds * 10);
    if (!gaps.empty())
        Report("play, time between frames shown", gaps);
    return 0;
}

// Composition speed: the picture of a 1000 x 1000 grid at pixel scale 1.
// The picture's text needs fonts, hence a QGuiApplication on the offscreen
// platform.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <cstdio>

#include "grid_file.h"
#include "map/map_picture.h"
#include "map/map_reader.h"

namespace {

void Compose(benchmark::State& state, const tv::MapModel& model, int pixelScale)
{
    tv::ViewSettings view;
    view.CurrentMap = 1;
    view.PixelScale = pixelScale;
    QImage picture;
    for (auto _ : state) {
        QString error;
        if (!tv::DrawMapPicture(model, view, picture, &error)) {
            state.SkipWithError(("cannot draw the picture: " + error.toStdString()).c_str());
            return;
        }
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.counters["cells"] = benchmark::Counter(static_cast<double>(model.CellCount),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    const tv::MapReadResult read =
        tv::ParseMapData(tv::bench::GridText(1000, 1000, 1), "grid_1000x1000.txt");
    if (read.status != tv::MapReadStatus::Ok) {
        std::fprintf(stderr, "bench_compose: %s\n", read.error.c_str());
        return 1;
    }
    benchmark::RegisterBenchmark("DrawMapPicture/1000x1000/scale1", Compose, read.model, 1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DrawMapPicture/1000x1000/scale4", Compose, read.model, 4)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Drawing speed: the picture of 1000 x 1000 and 2000 x 2000 grids at pixel
// scales 1 and 4, by thread count (the argument; 1 is the sequential path).
// The picture's text needs fonts, hence a QGuiApplication on the offscreen
// platform.
//
//   bench_compose [benchmark flags]

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <string>
#include <thread>

#include "grid_file.h"
#include "map/map_picture.h"
#include "map/map_reader.h"

namespace {

// `fresh`: a new picture each time, as a single batch run draws it, the
// first touch of every page included; else drawn over the last one.
void Compose(benchmark::State& state, const tv::MapModel* model, int pixelScale, bool fresh)
{
    tv::ViewSettings view;
    view.CurrentMap = 1;
    view.PixelScale = pixelScale;
    tv::DrawOptions options;
    options.threads = static_cast<int>(state.range(0));
    QImage picture;
    for (auto _ : state) {
        if (fresh)
            picture = QImage();
        QString error;
        if (!tv::DrawMapPicture(*model, view, picture, &error, options)) {
            state.SkipWithError(("cannot draw the picture: " + error.toStdString()).c_str());
            return;
        }
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.counters["cells"] = benchmark::Counter(static_cast<double>(model->CellCount),
                                                 benchmark::Counter::kIsIterationInvariantRate);
    state.counters["Mpixels"] = benchmark::Counter(
        static_cast<double>(picture.width()) * picture.height() / 1e6, benchmark::Counter::kDefaults);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    static tv::MapModel models[2];
    const int sides[2] = {1000, 2000};
    for (int i = 0; i < 2; ++i) {
        const std::string name = "grid_" + std::to_string(sides[i]) + ".txt";
        tv::MapReadResult read = tv::ParseMapData(tv::bench::GridText(sides[i], sides[i], 3), name);
        if (read.status != tv::MapReadStatus::Ok) {
            std::fprintf(stderr, "bench_compose: %s\n", read.error.c_str());
            return 1;
        }
        models[i] = std::move(read.model);
        for (const int scale : {1, 4}) {
            for (const bool fresh : {true, false}) {
                const std::string title = std::string("DrawMapPicture/") + (fresh ? "fresh/" : "reused/")
                                        + std::to_string(sides[i]) + "x" + std::to_string(sides[i])
                                        + "/scale" + std::to_string(scale) + "/threads";
                auto* bench = benchmark::RegisterBenchmark(title.c_str(), Compose, &models[i], scale, fresh);
                for (int threads = 1; threads < cores; threads *= 2)
                    bench->Arg(threads);
                bench->Arg(cores)->Unit(benchmark::kMillisecond)->UseRealTime();
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

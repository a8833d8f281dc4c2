// Saving speed: the pictures of 1000 x 1000 and 2000 x 2000 grids at pixel
// scales 1 and 4 written as BMP (our own writer) and as PNG (Qt's), into a
// temporary folder, through the same atomic file as the program. For
// comparison, Qt's BMP writer on the same picture, as the program wrote it
// before (without the copy it made first).
//
//   bench_save [benchmark flags]

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

#include "batch/picture_saving.h"
#include "grid_file.h"
#include "map/map_picture.h"
#include "map/map_reader.h"
#include "platform/atomic_file.h"

namespace {

// Points at a local of main, set before the benchmarks run; that object lives until main returns
// and then deletes the folder with the files in it.
QTemporaryDir* folder = nullptr;

// Every iteration saves under the same name, so from the second one on an existing file is
// replaced. The suffix is what separates the BMP runs from the PNG runs.
void Save(benchmark::State& state, const QImage* picture, const char* suffix)
{
    const QString name = QDir(folder->path()).filePath(QStringLiteral("picture.") + suffix);
    for (auto _ : state) {
        QString error;
        if (!tv::SaveBitmapCopy(*picture, name, &error)) {
            state.SkipWithError(("cannot save: " + error.toStdString()).c_str());
            return;
        }
    }
    // The same picture is written each time, so the size of the last file stands for every
    // iteration.
    const double bytes = static_cast<double>(QFileInfo(name).size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Each iteration takes a new AtomicFile and a new writer, so opening and committing are timed
// along with the encoding.
void SaveWithQtBmp(benchmark::State& state, const QImage* picture)
{
    const QByteArray name = QDir(folder->path()).filePath("qt.bmp").toLocal8Bit();
    for (auto _ : state) {
        tv::AtomicFile file(name);
        QImageWriter writer;
        // The order is fixed by the operators: the device is requested only after Open succeeds,
        // the commas set device and format before write, and Commit is reached only after a
        // successful write.
        if (!file.Open() || !(writer.setDevice(file.Device()), writer.setFormat("bmp"), writer.write(*picture))
            || !file.Commit()) {
            state.SkipWithError("cannot save with Qt's writer");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * QFileInfo(QString::fromLocal8Bit(name)).size()));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir temporary;
    folder = &temporary;

    // The benchmarks hold pointers to these pictures and run after the loops below, so the
    // pictures must outlive them. Drawing happens at registration and is not timed.
    static QImage pictures[2][2];
    const int sides[2] = {1000, 2000};
    const int scales[2] = {1, 4};
    for (int i = 0; i < 2; ++i) {
        // The model is needed only to draw this side's two pictures and is released before the
        // next grid is generated.
        const tv::MapReadResult read = tv::ParseMapData(tv::bench::GridText(sides[i], sides[i], 3), "grid.txt");
        if (read.status != tv::MapReadStatus::Ok) {
            std::fprintf(stderr, "bench_save: %s\n", read.error.c_str());
            return 1;
        }
        for (int k = 0; k < 2; ++k) {
            tv::ViewSettings view;
            view.PixelScale = scales[k];
            if (!tv::DrawMapPicture(read.model, view, pictures[i][k])) {
                std::fprintf(stderr, "bench_save: cannot draw\n");
                return 1;
            }
            const std::string size = std::to_string(sides[i]) + "x" + std::to_string(sides[i]) + "/scale"
                                   + std::to_string(scales[k]);
            benchmark::RegisterBenchmark(("SaveBitmapCopy/bmp/" + size).c_str(), Save, &pictures[i][k], "bmp")
                ->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark(("QtBmpWriter/" + size).c_str(), SaveWithQtBmp, &pictures[i][k])
                ->Unit(benchmark::kMillisecond)->UseRealTime();
            // PNG runs have a fixed count, 5 iterations at scale 1 and 1 at scale 4, instead of
            // repeating until the library's minimum time is reached.
            benchmark::RegisterBenchmark(("SaveBitmapCopy/png/" + size).c_str(), Save, &pictures[i][k], "png")
                ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(k == 0 ? 5 : 1);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

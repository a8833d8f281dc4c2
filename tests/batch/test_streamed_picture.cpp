// Pictures drawn and written a band of rows at a time: the file is byte for
// byte the one the whole picture gives, as PNG and as BMP, whatever the
// bands' height; a BMP that would pass 4 GiB is refused before a byte is
// written, with a note that suggests PNG; and a batch run whose picture is
// too large to hold whole writes it in bands, the same bytes.

#include "batch/streamed_picture.h"

#include <cmath>
#include <optional>
#include <string>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "batch/picture_saving.h"
#include "map/map_picture_fixture.h"
#include "map/map_reader.h"
#include "map/overlay_drawing.h"
#include "support/program_run.h"
#include "test_printers.h"

namespace tv {
namespace {

using namespace picture_tests;

// An unreadable file and an empty one both give an empty array, so two missing files would compare
// equal. A test that compares two results must first know that one was really written.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The gaps in a row lie 11 columns apart and move two columns left from one row to the next:
// column 3 of row 4 gives 21 + 12 = 33, column 1 of row 5 gives 7 + 15 = 22, both multiples of 11.
MapModel Holed(int columns, int rows)
{
    return GridModel(columns, rows, -2.0f, 50.0f, [](int c, int r) -> std::optional<float> {
        if ((c * 7 + r * 3) % 11 == 0)
            return std::nullopt;
        // The remainder runs from 0 to 60, so the values are whole numbers from -4 to 56.
        return float((c * 13 + r * 29) % 61) - 4.0f;
    });
}

TEST(StreamedPicture, IsTheWholePicturesFileByteForByte)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        const char* name;
        int columns, rows, scale, reduction;
        int bandRows; // 0: the default
    } cases[] = {
        {"one row a band", 13, 9, 3, 1, 1},
        {"bands across the cell rows and labels", 40, 23, 4, 1, 7},
        {"a band taller than the picture", 5, 4, 2, 1, 500},
        {"the default band", 61, 37, 9, 1, 0},
        {"a reduced picture", 130, 70, 1, 8, 3},
        {"a label row cut by a band", 200, 10, 1, 1, 13},
        {"a wide picture in the default bands", 2000, 200, 4, 1, 0},
    };
    // Numbers the files and picks the view. It rises once a file, so a case's PNG has an even n
    // and its BMP an odd one: the PNG is drawn with false and 8, the BMP with true and 25.
    int n = 0;
    for (const Case& c : cases) {
        for (const char* extension : {".png", ".bmp"}) {
            SCOPED_TRACE(std::string(c.name) + extension);
            const MapModel model = Holed(c.columns, c.rows);
            ViewSettings view = View(c.scale, 80, n % 2 == 1, n % 2 ? 25 : 8);
            view.PixelReduction = c.reduction;
            view.UnitText = QStringLiteral(" mm");
            view.NoData.Color = 0x336699;
            const QString whole =
                folder.filePath(QStringLiteral("whole%1%2").arg(n).arg(extension));
            const QString banded =
                folder.filePath(QStringLiteral("banded%1%2").arg(n).arg(extension));
            QString error;
            ASSERT_TRUE(SaveBitmapCopy(Draw(model, view), whole, &error)) << error.toStdString();
            QString drawError, writeError;
            ASSERT_TRUE(
                WritePictureInBands(model, view, banded, &drawError, &writeError, c.bandRows))
                << drawError.toStdString() << writeError.toStdString();
            const QByteArray expected = FileBytes(whole);
            // Without this check, two files that could not be read would pass as equal.
            ASSERT_FALSE(expected.isEmpty());
            // The comparison sits inside EXPECT_TRUE, so a mismatch prints no bytes; the wide case
            // alone is over 8000 x 800 pixels, some 19 MB as a BMP.
            EXPECT_TRUE(FileBytes(banded) == expected);
            ++n;
        }
    }
}

TEST(StreamedPicture, AnOverlayOverTheBandsIsTheWholePicturesOverlay)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    OverlayGeometry geometry;
    // The path swings between the first and last rows, so its lines cross the edges between
    // five-row bands, where the piece drawn in one band has to meet the piece in the next.
    geometry.paths.push_back({{{1, 1}, {60, 37}, {2, 36}, {59, 3}}, true});
    geometry.points = {{30, 18}};
    const MapModel model = Holed(61, 37);
    for (int reduction : {1, 4}) {
        for (const char* extension : {".png", ".bmp"}) {
            SCOPED_TRACE(std::to_string(reduction) + extension);
            ViewSettings view = View(reduction > 1 ? 1 : 3, 80, false, 8);
            view.PixelReduction = reduction;
            QImage picture = Draw(model, view);
            DrawOverlay(geometry, 0x00FF00u, model, view, picture);
            const QString whole = folder.filePath(QStringLiteral("whole%1").arg(extension));
            const QString banded = folder.filePath(QStringLiteral("banded%1").arg(extension));
            QString error, drawError, writeError;
            ASSERT_TRUE(SaveBitmapCopy(picture, whole, &error)) << error.toStdString();
            ASSERT_TRUE(WritePictureInBands(
                model, view, banded, &drawError, &writeError, 5, [&](QImage& band, int top) {
                    // The same geometry is drawn on each band it is handed; top tells which row of
                    // the whole picture the band starts at, and without it the overlay would start
                    // afresh in every band.
                    DrawOverlay(geometry, 0x00FF00u, model, view, band, top);
                }));
            EXPECT_TRUE(FileBytes(banded) == FileBytes(whole));
        }
    }
}

TEST(StreamedPicture, ABmpPast4GiBIsRefusedBeforeAnythingIsWritten)
{
    // 65536 pixels a row are 196608 bytes; 21845 rows and the headers still fit.
    EXPECT_EQ(BmpSizeProblem(65536, 21845), std::nullopt);
    // 21845 rows take 4294901760 bytes, 65536 short of 4 GiB; one more row of 196608 bytes passes
    // it.
    ASSERT_NE(BmpSizeProblem(65536, 21846), std::nullopt);
    EXPECT_TRUE(BmpSizeProblem(40000, 40000)->contains(QStringLiteral("4 GiB")));
    EXPECT_TRUE(BmpSizeProblem(40000, 40000)->contains(QStringLiteral(".png")));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // 4300 x 4300 cells at 9 pixels: 38718 pixels a side, a BMP of 4.5 GB.
    const MapModel model = GridModel(4300, 4300, 0.0f, 1.0f, [](int, int) { return std::nullopt; });
    // The ending is in capitals, so the refusal below also shows that the format is recognised
    // whatever the case.
    const QString name = folder.filePath(QStringLiteral("big.BMP"));
    QString drawError, writeError;
    // The refusal comes back as a drawing error and leaves the writing error empty, so a caller
    // can tell it from a failed write.
    EXPECT_FALSE(WritePictureInBands(model, View(9), name, &drawError, &writeError));
    EXPECT_TRUE(drawError.contains(QStringLiteral("4 GiB"))) << drawError.toStdString();
    EXPECT_TRUE(writeError.isEmpty());
    EXPECT_FALSE(QFile::exists(name));
    // The choice depends on the picture's size, not on the model alone: the same cells at one
    // pixel each make about 18.5 million pixels and are held whole.
    EXPECT_TRUE(StreamsPicture(model, View(9)));
    EXPECT_FALSE(StreamsPicture(model, View(1)));
}

// 1000 x 1000 cells at 9 pixels a cell are 82 million pixels, more than a
// batch run holds whole: the program writes them in bands.
TEST(StreamedPicture, ABatchRunWritesAPictureTooLargeToHoldInBands)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Every 97th cell has no line; the values one decimal apart, 0 to 101.2.
    std::string text;
    int count = 0;
    for (int r = 1; r <= 1000; ++r)
        for (int c = 1; c <= 1000; ++c) {
            // Counts the cells row by row from 0, so the gaps fall at i = 0, 97, 194 and so on,
            // 10310 of the million.
            const int i = (r - 1) * 1000 + c - 1;
            if (i % 97 == 0)
                continue;
            text += std::to_string(c) + " " + std::to_string(r) + " "
                  + std::to_string((i * 7) % 1013 / 10) + "." + std::to_string((i * 7) % 10) + "\n";
            ++count;
        }
    // The heading starts with the number of data lines, which is known only after the loop, so it
    // is put in front of the finished text.
    text = std::to_string(count) + " 1 1000 1000\n1 Depth\n0\n101.2\n" + text;
    const std::string data = folder.filePath("grid.txt").toStdString();
    {
        // The inner scope closes the file, and so flushes it, before it is read here and by the
        // program.
        QFile file(QString::fromStdString(data));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), qint64(text.size()));
    }

    const MapReadResult read = ReadMapData(data);
    ASSERT_EQ(read.status, MapReadStatus::Ok) << read.error;
    // These settings have to mirror the keywords given to the program below: 9 for PIXEL=9, 90 for
    // the 90% in MAP=, false for INVERT=NO and 0 to 100 for RANGE=. A difference in one of them
    // would change the expected bytes.
    ViewSettings view = View(9, 90, false, 8);
    view.FixedRange = true;
    view.RangeBottom = 0.0f;
    view.RangeTop = 100.0f;
    view.UnitText = QStringLiteral("M"); // the keyword's value, upper-cased
    // If this picture were small enough to hold whole, the run below would prove nothing about
    // bands.
    ASSERT_TRUE(StreamsPicture(read.model, view));
    QString error;
    ASSERT_TRUE(SaveBitmapCopy(Draw(read.model, view), folder.filePath("whole.png"), &error))
        << error.toStdString();

    const testing::ChildRun run =
        testing::RunProgram(folder.path().toLocal8Bit(),
                            {"LOAD=grid.txt", "MAP=Depth,90%", "SAVE=banded.png", "COLOR=Spectrum",
                             "INVERT=NO", "PIXEL=9", "RANGE=0,100", "FACT=1", "UNIT=m"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QByteArray expected = FileBytes(folder.filePath("whole.png"));
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_TRUE(FileBytes(folder.filePath("banded.png")) == expected);
}

} // namespace
} // namespace tv

// Overlays in the window over real files: a GeoJSON outline and a graticule
// over a UTM GeoTIFF, read by the raster reader program as the batch run
// reads them; the saved picture against the batch run's with the same
// keywords, and a vector that cannot be placed said as the batch run says it.

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include "form_fixture.h"
#include "platform/file_dialogs.h"
#include "platform/file_names.h"
#include "support/program_run.h"
#include "support/raster_fixtures.h"

namespace tv::testing {
namespace {

// 20 x 16 cells of 10 km in UTM zone 33N, from 15 E, 52.3 N or so: a few
// lines of a 1-degree graticule cross it.
constexpr int kColumns = 20, kRows = 16;
const double kUtm[6] = {500000.0, 10000.0, 0.0, 5800000.0, 0.0, -10000.0};
const QRgb kMagenta = qRgb(255, 0, 255);

class OverlayWindow : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        GDALAllRegister();
        SetFileDialogHook([this](const FileDialogRequest&) -> std::optional<QString> {
            return answer.isEmpty() ? std::nullopt : std::optional<QString>(answer);
        });
    }

    void WriteRaster(const QString& name, int epsg) const
    {
        RasterGrid grid{kColumns, kRows, {{}}, {"Depth"}};
        for (int i = 0; i < kColumns * kRows; ++i)
            grid.bands[0].push_back(float((i * 7) % 397));
        FixtureDataset source = MemoryRaster(grid);
        ASSERT_TRUE(source);
        double g[6];
        std::copy(kUtm, kUtm + 6, g);
        ASSERT_EQ(source->SetGeoTransform(g), CE_None);
        if (epsg != 0) {
            OGRSpatialReference crs;
            crs.importFromEPSG(epsg);
            ASSERT_EQ(source->SetSpatialRef(&crs), CE_None);
        }
        GDALDataset* copy = GetGDALDriverManager()->GetDriverByName("GTiff")->CreateCopy(
            Path(name).toUtf8().constData(), source.get(), FALSE, nullptr, nullptr, nullptr);
        ASSERT_NE(copy, nullptr);
        GDALClose(copy);
    }

    // A vector file of one layer holding the geometries, in EPSG:4326 or,
    // with `epsg` 0, in no CRS.
    void WriteVector(const QString& name, const std::vector<const char*>& wkts, int epsg = 4326,
                     const char* driver = "GeoJSON") const
    {
        GDALDriver* writer = GetGDALDriverManager()->GetDriverByName(driver);
        ASSERT_NE(writer, nullptr);
        GDALDataset* ds = writer->Create(Path(name).toUtf8().constData(), 0, 0, 0, GDT_Unknown,
                                         nullptr);
        ASSERT_NE(ds, nullptr);
        OGRSpatialReference crs;
        if (epsg != 0) {
            crs.importFromEPSG(epsg);
            crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        }
        OGRLayer* layer = ds->CreateLayer("shapes", epsg != 0 ? &crs : nullptr, wkbUnknown, nullptr);
        ASSERT_NE(layer, nullptr);
        for (const char* wkt : wkts) {
            OGRGeometry* geometry = nullptr;
            ASSERT_EQ(OGRGeometryFactory::createFromWkt(wkt, nullptr, &geometry), OGRERR_NONE);
            OGRFeature feature(layer->GetLayerDefn());
            feature.SetGeometryDirectly(geometry);
            ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
        }
        GDALClose(ds);
    }

    // The batch run's picture with the window's choices as keywords.
    ChildRun Batch(const QList<QByteArray>& more) const
    {
        QList<QByteArray> arguments{"LOAD=survey.tif", "SAVE=batch.bmp", "MAP=Depth,90%",
                                    "COLOR=Heat",      "INVERT=NO",      "PIXEL=3",
                                    "RANGE=0,400",     "FACT=1",         "UNIT=m"};
        return RunProgram(folder.path().toUtf8(), arguments + more);
    }

    static void Settle(TForm1& f)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f.OverlaysLoading(); }, 30000));
    }

    QString answer;
};

TEST_F(OverlayWindow, SaveAndCopyCarryTheOverlaysAsTheBatchRunDrawsThem)
{
    WriteRaster(QStringLiteral("survey.tif"), 32633);
    // An outline, a track and a buoy, in longitude and latitude.
    WriteVector(QStringLiteral("outline.geojson"),
                {"POLYGON ((15.3 52.0,16.9 52.05,16.8 51.2,15.4 51.1,15.3 52.0))",
                 "LINESTRING (14.9 51.6,16.2 51.9,17.9 51.3)", "POINT (16.1 51.5)"});
    WriteSettings("[main]\nScaleUse=True\nScaleMin=0\nScaleMax=400\nScaleFac=1\nInvert=False\n"
                  "Scale=3\nOverlayColor=#ff00ff\n");
    TForm1& f = Start({Path("survey.tif")});
    ASSERT_TRUE(f.State().MapLoaded);
    answer = Path("outline.geojson");
    Part(f, "Overlay1")->trigger();
    Settle(f);
    ASSERT_EQ(f.State().OverlayFiles, QStringList{Path("outline.geojson")});
    Part(f, "GRT1")->trigger();
    Settle(f);
    ASSERT_EQ(f.State().GraticuleStep, 1.0);
    ASSERT_NE(ViewPart(f).Overlay(), nullptr);

    answer = Path("window.bmp");
    Part(f, "Save1")->trigger();
    const QImage saved = QImage(Path("window.bmp")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(saved.isNull());
    Part(f, "CopyPicture1")->trigger();
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), saved);

    const ChildRun run = Batch({"OVERLAY=outline.geojson", "GRATICULE=1", "OVERLAYCOLOR=#ff00ff"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QImage batch = QImage(Path("batch.bmp")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(batch.size(), saved.size());
    // The grid, where the overlays lie, byte for byte; the labels differ
    // only by the batch run's unit text, which the window has not.
    const int grid = ViewPart(f).Parts().GridHeight;
    int overlaid = 0;
    for (int y = 0; y < grid; ++y) {
        ASSERT_EQ(0, std::memcmp(saved.constScanLine(y), batch.constScanLine(y),
                                 std::size_t(saved.bytesPerLine())))
            << "row " << y;
        for (int x = 0; x < saved.width(); ++x)
            overlaid += saved.pixel(x, y) == kMagenta;
    }
    EXPECT_GT(overlaid, 3 * (kColumns + kRows));
    // Over the grid only: below it the window's own picture.
    const QImage& plain = f.Picture();
    for (int y = grid; y < saved.height(); ++y)
        ASSERT_EQ(0, std::memcmp(saved.constScanLine(y), plain.constScanLine(y),
                                 std::size_t(saved.bytesPerLine())))
            << "row " << y;
}

// Where a vector and a raster do not go together the window takes the
// overlay exactly when the batch run draws it, and says what the batch run
// says when it does not.
TEST_F(OverlayWindow, AVectorThatCannotBePlacedIsSaidAsTheBatchRunSaysIt)
{
    const struct {
        const char* name;
        int rasterCrs;
        int vectorCrs;
        const char* vector;
        const char* driver;
    } cases[] = {
        {"a vector without a CRS over a raster with one", 32633, 0, "track.shp", "ESRI Shapefile"},
        {"a vector with a CRS over a raster without one", 0, 4326, "track.geojson", "GeoJSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRaster(QStringLiteral("survey.tif"), c.rasterCrs);
        WriteVector(QString::fromLatin1(c.vector), {"LINESTRING (15.2 51.6,16.2 51.9)"},
                    c.vectorCrs, c.driver);
        const ChildRun run = Batch({QByteArray("OVERLAY=") + c.vector});

        TForm1& f = Start({Path("survey.tif")});
        ASSERT_TRUE(f.State().MapLoaded);
        answer = Path(QString::fromLatin1(c.vector));
        ::testing::internal::CaptureStderr();
        Part(f, "Overlay1")->trigger();
        Settle(f);
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (run.status == 0) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(f.State().OverlayFiles, QStringList{answer});
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_TRUE(f.State().OverlayFiles.isEmpty());
            EXPECT_EQ(ViewPart(f).Overlay(), nullptr);
            ASSERT_EQ(said.rfind("Error: ", 0), 0u) << said;
            // The same words after the file's name, which the window gives
            // whole and the batch run as it was typed.
            const std::string text = said.substr(7, said.size() - 8);
            const std::size_t named = text.find(c.vector);
            ASSERT_NE(named, std::string::npos) << text;
            EXPECT_EQ(text.rfind("Overlay /", 0), 0u) << text;
            EXPECT_NE(run.err.toStdString().find(text.substr(named)), std::string::npos)
                << "window: " << text << "\nbatch: " << run.err.toStdString();
        }
        form.reset();
        QFile::remove(SettingsPath());
    }
    // The case the window must refuse is one of them.
    WriteRaster(QStringLiteral("survey.tif"), 32633);
    EXPECT_EQ(Batch({"OVERLAY=track.shp"}).status, 1);
}

} // namespace
} // namespace tv::testing

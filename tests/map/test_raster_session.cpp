// A raster held open in the reader program: its windows hold the very values
// of a whole read (block layouts, holes, masks, signed bytes, packing), its
// reduced windows those of GDAL's own reading at the smaller size, its
// ranges those of the whole read; a bad request is refused and the session
// goes on, and a reader that dies ends in the whole read's one message.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "map/raster_process.h"
#include "map/raster_reader.h"
#include "map/raster_session.h"
#include "support/raster_fixtures.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// Each test gets a folder of its own, named from the process id and the test's name, so that test
// programs running side by side do not write over each other's files.
class RasterSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path()
            / ("tv_raster_session_" + std::to_string(::getpid()) + "_"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        program = RasterReaderProgram();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test tries to open a
        // session with an empty program path. TearDown still runs and clears the folder.
        ASSERT_FALSE(program.empty());
    }
    void TearDown() override
    {
        // The limits are set by a free function and outlast the fixture object. Without this
        // reset, the one-second limit of the dying-reader test would hold for later tests in the
        // same process.
        SetRasterReaderLimits({});
        fs::remove_all(dir);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // Stands in for the reader program with a shell script of the given body. The stream is a
    // temporary, closed at the end of its statement, so the script is complete and no longer open
    // for writing when it is run. Each call overwrites the same reader.sh, so only the latest body
    // is in force.
    std::string FakeReader(const std::string& body) const
    {
        std::ofstream(Path("reader.sh")) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(Path("reader.sh"), fs::perms::owner_all);
        return Path("reader.sh");
    }

    fs::path dir;
    std::string program;
};

GDALDriver* Driver(const char* name)
{
    GDALAllRegister();
    return GetGDALDriverManager()->GetDriverByName(name);
}

// Values of both signs and sizes, holes (NaN) every so often.
RasterGrid Grid(int columns, int rows, int bands)
{
    RasterGrid grid{columns, rows, std::vector<std::vector<float>>(std::size_t(bands)), {}};
    // Cells go in row by row. The band number shifts the holes: band 0 has them at i = 0, 13, 26,
    // band 1 first at i = 11, so a pixel may be empty in one band and filled in another. Filled
    // cells run from -12.5 to 24.5; cell 1 of band 0 is 37 * 0.37 - 12.5 = 1.19.
    for (int b = 0; b < bands; ++b)
        for (int i = 0; i < columns * rows; ++i)
            grid.bands[std::size_t(b)].push_back(
                (i * 7 + b) % 13 == 0 ? NAN : float((i * 37 + b * 11) % 101) * 0.37f - 12.5f);
    return grid;
}

// Writes the whole band at once from packed doubles, which GDAL converts to the band's own type.
// `values` must hold columns times rows numbers, as the size is not checked here. RasterIO takes
// one non-const buffer for both directions, hence the cast; a write only reads from it.
bool WriteBand(GDALDataset* ds, int band, const std::vector<double>& values)
{
    return ds->GetRasterBand(band)->RasterIO(
               GF_Write, 0, 0, ds->GetRasterXSize(), ds->GetRasterYSize(),
               const_cast<double*>(values.data()), ds->GetRasterXSize(), ds->GetRasterYSize(),
               GDT_Float64, 0, 0, nullptr)
        == CE_None;
}

bool SameFloat(float a, float b)
{
    // NaN never equals itself, so two NaNs of any bit pattern count as the same here. Other values
    // must agree bit for bit, which also tells 0 from -0.
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// Every band's window [c0, c0 + w) x [r0, r0 + h) against the whole read's cells.
void ExpectWindowsAsWholeRead(RasterSession& session, const MapModel& whole, int c0, int r0, int w,
                              int h)
{
    std::vector<float> cells(std::size_t(w) * std::size_t(h));
    for (int b = 1; b <= whole.VarCount; ++b) {
        std::string error;
        ASSERT_TRUE(session.ReadWindow(b, c0, r0, w, h, w, h, cells.data(), &error)) << error;
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The window counts from 0 and the model from 1: with c0 = 1 and r0 = 3, the
                // window's first cell is Cell(4, 2). A cell pointer leads to the values of all
                // bands at that pixel, and null stands for a pixel without data, expected as NaN.
                const float* cell = whole.Cell(r0 + y + 1, c0 + x + 1);
                const float want = cell ? cell[b - 1] : NAN;
                wrong += !SameFloat(cells[std::size_t(y) * w + x], want);
            }
        EXPECT_EQ(wrong, 0) << "band " << b;
    }
}

struct LayoutCase {
    const char* name;
    std::function<bool(const std::string& path)> make;
};

TEST_F(RasterSessionTest, WindowsRangesAndInfoAreThoseOfTheWholeRead)
{
    const auto copy = [](const RasterGrid& grid, GDALDataType type,
                         std::vector<const char*> options) {
        // The grid and options are captured by value, because the returned function runs after the
        // temporaries it was made from are gone. It is mutable because it appends the null that
        // ends a GDAL option list.
        return [grid, type, options](const std::string& path) mutable {
            options.push_back(nullptr);
            return WriteRaster(path, "GTiff", grid, type, options.data());
        };
    };
    const std::vector<LayoutCase> cases = {
        {"striped, odd size, two bands", copy(Grid(37, 23, 2), GDT_Float32, {})},
        {"tiled 16 x 16, odd size",
         copy(Grid(45, 33, 1), GDT_Float32, {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16"})},
        {"pixel-interleaved three bands of doubles",
         copy(Grid(19, 29, 3), GDT_Float64, {"INTERLEAVE=PIXEL", "BLOCKYSIZE=5"})},
        {"a per-dataset mask",
         [](const std::string& path) {
             FixtureDataset ds(Driver("GTiff")->Create(path.c_str(), 3, 2, 2, GDT_Float32, nullptr),
                               &CloseGdal);
             // A mask of 0 hides a pixel in both bands: here the middle one of the first row and
             // the first one of the second. The dataset closes on return, so the file is complete
             // before anything reads it.
             return ds && WriteBand(ds.get(), 1, {1, 2, 3, 4, 5, 6})
                 && WriteBand(ds.get(), 2, {7, 8, 9, 10, 11, 12})
                 && ds->CreateMaskBand(GMF_PER_DATASET) == CE_None
                 && ds->GetRasterBand(1)->GetMaskBand()->RasterIO(
                        GF_Write, 0, 0, 3, 2, std::vector<GByte>{255, 0, 255, 0, 255, 255}.data(),
                        3, 2, GDT_Byte, 0, 0, nullptr)
                        == CE_None;
         }},
        {"an alpha band",
         [](const std::string& path) {
             const char* options[] = {"ALPHA=YES", nullptr};
             FixtureDataset ds(Driver("GTiff")->Create(path.c_str(), 3, 2, 2, GDT_Byte,
                                                       const_cast<char**>(options)),
                               &CloseGdal);
             // The second band is the alpha. Its zeros fall on the last pixel of the first row and
             // the first of the second, and 128 gives one partly opaque pixel.
             return ds && WriteBand(ds.get(), 1, {10, 20, 30, 40, 50, 60})
                 && WriteBand(ds.get(), 2, {255, 255, 0, 0, 128, 255});
         }},
        {"signed bytes with no-data -128",
         [](const std::string& path) {
             const char* options[] = {"PIXELTYPE=SIGNEDBYTE", nullptr};
             FixtureDataset ds(Driver("GTiff")->Create(path.c_str(), 3, 2, 1, GDT_Byte,
                                                       const_cast<char**>(options)),
                               &CloseGdal);
             // The numbers are written as unsigned bytes but stand for signed ones: 128 has the
             // bits of -128, the no-data value, 255 those of -1 and 200 those of -56.
             return ds && ds->GetRasterBand(1)->SetNoDataValue(-128) == CE_None
                 && WriteBand(ds.get(), 1, {128, 255, 5, 0, 127, 200});
         }},
        {"packed 16-bit integers with a no-data value",
         [](const std::string& path) {
             FixtureDataset ds(Driver("GTiff")->Create(path.c_str(), 4, 3, 1, GDT_Int16, nullptr),
                               &CloseGdal);
             // No-data is given as a stored number, before scale and offset. A stored 300 stands
             // for 300 * 0.01 - 5 = -2, and the first and last pixels are holes.
             return ds && ds->GetRasterBand(1)->SetNoDataValue(-32768) == CE_None
                 && ds->GetRasterBand(1)->SetScale(0.01) == CE_None
                 && ds->GetRasterBand(1)->SetOffset(-5) == CE_None
                 && WriteBand(ds.get(), 1,
                              {-32768, 0, 1, 2, 300, -300, 32767, 7, 8, 9, 10, -32768});
         }},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each in a folder of its own: a mask's side-car stays with its file.
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_TRUE(c.make(Path("x.tif")));
        const RasterReadResult whole = ReadRasterFile(Path("x.tif"), "x.tif");
        ASSERT_EQ(whole.status, RasterReadStatus::Ok) << whole.error;
        const MapModel& m = whole.model;
        std::string error;
        std::unique_ptr<RasterSession> session =
            RasterSession::Open(program, Path("x.tif"), "x.tif", &error);
        ASSERT_TRUE(session) << error;
        const RasterSession::Info& info = session->info();
        // The model's maxima are one more than the raster's size: 37 columns give a MaxColumn of
        // 38.
        EXPECT_EQ(info.columns, m.MaxColumn - 1);
        EXPECT_EQ(info.rows, m.MaxRow - 1);
        // Fatal on a mismatch, since the loop over the ranges below uses this count to index the
        // model's vectors.
        ASSERT_EQ(info.bands, m.VarCount);
        EXPECT_EQ(info.names, m.MapNames);
        EXPECT_EQ(info.source.Reader, m.Source.Reader);
        EXPECT_EQ(info.source.NoData, m.Source.NoData);
        EXPECT_EQ(info.source.GeoTransform, m.Source.GeoTransform);
        EXPECT_EQ(info.note, whole.note);
        ExpectWindowsAsWholeRead(*session, m, 0, 0, info.columns, info.rows);
        // A window inside, not on block edges.
        if (info.columns > 4 && info.rows > 4)
            ExpectWindowsAsWholeRead(*session, m, 1, 3, info.columns - 3, info.rows - 4);
        std::vector<float> lo, hi;
        ASSERT_TRUE(session->Ranges(&lo, &hi, &error)) << error;
        for (int b = 1; b <= info.bands; ++b) {
            // The session gives the range of the data, while the model keeps the range to draw, so
            // the pair goes through DrawnRangeOf before the two are compared. Both sides are
            // indexed by band from 1.
            const auto [bottom, top] = DrawnRangeOf(lo[std::size_t(b)], hi[std::size_t(b)]);
            EXPECT_EQ(bottom, m.VarMinimum[std::size_t(b)]);
            EXPECT_EQ(top, m.VarMaximum[std::size_t(b)]);
        }
    }
}

TEST_F(RasterSessionTest, AReducedWindowIsGdalsReadingAtTheSmallerSize)
{
    RasterGrid grid = Grid(130, 97, 1);
    // The holes are filled because the results are compared as whole vectors with ==, where a NaN
    // would differ even from itself.
    for (float& v : grid.bands[0])
        v = std::isnan(v) ? 3.0f : v;
    const char* options[] = {"TILED=YES", "BLOCKXSIZE=32", "BLOCKYSIZE=32", nullptr};
    ASSERT_TRUE(WriteRaster(Path("o.tif"), "GTiff", grid, GDT_Float32, options));
    {
        FixtureDataset ds(GDALDataset::Open(Path("o.tif").c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE),
                          &CloseGdal);
        // Done before the overviews are built, so that no value is left out of their averages. The
        // enclosing block then closes the dataset, which puts the overviews on disk before the
        // session opens the file.
        ds->GetRasterBand(1)->DeleteNoDataValue();
        int levels[] = {2, 4};
        ASSERT_EQ(ds->BuildOverviews("AVERAGE", 2, levels, 0, nullptr, nullptr, nullptr), CE_None);
    }
    std::string error;
    std::unique_ptr<RasterSession> session =
        RasterSession::Open(program, Path("o.tif"), "o.tif", &error);
    ASSERT_TRUE(session) << error;
    EXPECT_EQ(session->info().blockColumns, 32);
    EXPECT_EQ(session->info().blockRows, 32);
    // Overview sizes round up: 130 x 97 halved is 65 x 49, and quartered 33 x 25.
    EXPECT_EQ(session->info().overviews, (std::vector<std::pair<int, int>>{{65, 49}, {33, 25}}));
    FixtureDataset ds(GDALDataset::Open(Path("o.tif").c_str(), GDAL_OF_RASTER), &CloseGdal);
    // The first two windows match an overview's size exactly. The third shrinks by 4 from an
    // offset that is no multiple of 4, and the last by uneven ratios, 120 / 17 and 90 / 13.
    const struct {
        int c0, r0, w, h, ow, oh;
    } windows[] = {{0, 0, 130, 97, 33, 25},
                   {0, 0, 130, 97, 65, 49},
                   {10, 7, 80, 40, 20, 10},
                   {5, 5, 120, 90, 17, 13}};
    for (const auto& w : windows) {
        std::vector<float> ours(std::size_t(w.ow) * w.oh), gdal(ours.size());
        ASSERT_TRUE(session->ReadWindow(1, w.c0, w.r0, w.w, w.h, w.ow, w.oh, ours.data(), &error))
            << error;
        ASSERT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Read, w.c0, w.r0, w.w, w.h, gdal.data(), w.ow,
                                                 w.oh, GDT_Float32, 0, 0, nullptr),
                  CE_None);
        EXPECT_EQ(ours, gdal) << w.ow << " x " << w.oh;
    }
}

TEST_F(RasterSessionTest, ABadRequestIsRefusedAndTheSessionGoesOnFromAnyThread)
{
    ASSERT_TRUE(WriteRaster(Path("x.tif"), "GTiff", Grid(20, 10, 2)));
    const RasterReadResult whole = ReadRasterFile(Path("x.tif"), "x.tif");
    ASSERT_EQ(whole.status, RasterReadStatus::Ok);
    // The session is opened, used and destroyed on this second thread. A failed ASSERT leaves only
    // the lambda, so the join below is still reached, and `whole`, captured by reference, outlives
    // the thread.
    std::thread other([&] {
        std::string error;
        std::unique_ptr<RasterSession> session =
            RasterSession::Open(program, Path("x.tif"), "x.tif", &error);
        ASSERT_TRUE(session) << error;
        std::vector<float> cells(400);
        // In turn: a band past the second, band 0, a window over the right edge (19 + 2 > 20), one
        // over the bottom (9 + 2 > 10), a negative start and a width of zero.
        const struct {
            int band, c0, r0, w, h;
        } bad[] = {{3, 0, 0, 2, 2}, {0, 0, 0, 2, 2},  {1, 19, 0, 2, 1},
                   {1, 0, 9, 1, 2}, {1, -1, 0, 1, 1}, {1, 0, 0, 0, 1}};
        for (const auto& b : bad) {
            error.clear();
            // The output size is kept at 1 or more, so that in the last case the empty window is
            // the only thing wrong with the request.
            EXPECT_FALSE(session->ReadWindow(b.band, b.c0, b.r0, b.w, b.h, std::max(b.w, 1),
                                             std::max(b.h, 1), cells.data(), &error));
            EXPECT_EQ(error.rfind("x.tif: ", 0), 0u) << error;
            EXPECT_TRUE(session->alive());
        }
        // A window asked ahead is the one read; one asked ahead and not
        // taken leaves the next read its own.
        ASSERT_TRUE(session->Prefetch(2, 0, 5, 20, 5, 20, 5, &error)) << error;
        // The helper reads band 1 before band 2, so a read of another band comes between the
        // request made ahead and the read that matches it.
        ExpectWindowsAsWholeRead(*session, whole.model, 0, 5, 20, 5);
        ASSERT_TRUE(session->Prefetch(1, 0, 0, 20, 5, 20, 5, &error)) << error;
        ExpectWindowsAsWholeRead(*session, whole.model, 3, 2, 10, 8);
    });
    other.join();
}

// The reader's process, the only child this test has at the time.
pid_t ReaderOf()
{
    // Linux lists children under the thread that started them, so every thread's list is gathered.
    // Any count other than one gives -1.
    std::set<pid_t> children;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        pid_t pid = 0;
        while (in >> pid)
            children.insert(pid);
    }
    return children.size() == 1 ? *children.begin() : -1;
}

TEST_F(RasterSessionTest, AReaderThatDiesOrHangsEndsInTheWholeReadsMessage)
{
    ASSERT_TRUE(WriteRaster(Path("x.tif"), "GTiff", Grid(20, 10, 1)));
    std::string error;
    {
        std::unique_ptr<RasterSession> session =
            RasterSession::Open(program, Path("x.tif"), "x.tif", &error);
        ASSERT_TRUE(session) << error;
        const pid_t reader = ReaderOf();
        // This check must come before the kill: a pid of -1 would send the signal to every process
        // the user may signal.
        ASSERT_GT(reader, 0);
        // SIGABRT, as AddressSanitizer turns a SIGSEGV into its own report and exit.
        ASSERT_EQ(::kill(reader, SIGABRT), 0);
        std::vector<float> cells(200);
        // The first read meets the death and the second a session already dead; both must give the
        // same message.
        for (int twice = 0; twice < 2; ++twice) {
            EXPECT_FALSE(session->ReadWindow(1, 0, 0, 20, 10, 20, 10, cells.data(), &error));
            EXPECT_EQ(error, "GDAL stopped reading x.tif: it crashed (signal 6)");
            EXPECT_FALSE(session->alive());
        }
    }
    // One second is the time limit the "hang" case runs into; its script would otherwise sleep for
    // a minute. It stays in force until TearDown.
    SetRasterReaderLimits({1, 0});
    // Descriptor 3 is the channel on which a reader answers. The scripts die by a signal, stay
    // silent, exit with a status, write nonsense to the channel, or close it and live on; in that
    // last case the expected message reports signal 9.
    const struct {
        const char* name;
        std::string body;
        std::string error;
    } cases[] = {
        {"crash", "kill -SEGV $$", "GDAL stopped reading x.tif: it crashed (signal 11)"},
        {"hang", "exec sleep 60", "GDAL stopped reading x.tif: it took longer than 1 second"},
        {"other exit", "exit 9", "GDAL stopped reading x.tif: it ended with exit status 9"},
        {"garbage", "printf 'TVRS and then nonsense of some length' >&3; sleep 60",
         "GDAL stopped reading x.tif: it gave back no whole result"},
        {"a channel closed, the reader still there", "exec 3>&-; sleep 60",
         "GDAL stopped reading x.tif: it was killed (signal 9), perhaps for want of memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        error.clear();
        EXPECT_FALSE(RasterSession::Open(FakeReader(c.body), Path("x.tif"), "x.tif", &error));
        EXPECT_EQ(error, c.error);
    }
    // A file GDAL does not take for a raster says so, in a whole read's words.
    std::ofstream(Path("text.tif")) << "not a raster\n";
    // Starts as false, so that only Open can have set it. The item limit is spelt out in the call
    // because the flag comes after it in the argument list.
    bool notRaster = false;
    EXPECT_FALSE(RasterSession::Open(program, Path("text.tif"), "text.tif", &error, kMaxMapItems,
                                     &notRaster));
    EXPECT_TRUE(notRaster);
    EXPECT_EQ(error, ReadRasterFile(Path("text.tif"), "text.tif").error);
}

} // namespace
} // namespace tv

// Raster files read in the raster reader program: the model that comes back
// is the one GDAL gives in process, a reader that dies or hangs ends in one
// message naming the file, and the program itself never loads GDAL.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <ogr_spatialref.h>

#include "map/data_file.h"
#include "map/raster_process.h"
#include "map/raster_reader.h"
#include "sanitizer_build.h"
#include "support/program_run.h"
#include "support/raster_fixtures.h"

#ifdef TV_HAS_HDF5
#include <hdf5.h>
#endif

namespace tv {
namespace {

namespace fs = std::filesystem;

// The environment variable naming the reader, set for the length of a case.
class ReaderOverride {
public:
    // Given nothing, it removes the variable instead of setting it, so that the reader has to be
    // found without it.
    explicit ReaderOverride(const std::optional<std::string>& program)
    {
        // Copied into a string at once, since the pointer getenv returns may no longer hold the
        // old value after setenv.
        if (const char* now = std::getenv("TESSAVIEW_RASTER_READER"))
            before_ = now;
        if (program)
            ::setenv("TESSAVIEW_RASTER_READER", program->c_str(), 1);
        else
            ::unsetenv("TESSAVIEW_RASTER_READER");
    }
    // Puts back what was there, also when a failed ASSERT leaves the test early.
    ~ReaderOverride()
    {
        if (before_)
            ::setenv("TESSAVIEW_RASTER_READER", before_->c_str(), 1);
        else
            ::unsetenv("TESSAVIEW_RASTER_READER");
    }
    // A copy would restore the variable a second time, at the end of its own life.
    ReaderOverride(const ReaderOverride&) = delete;
    ReaderOverride& operator=(const ReaderOverride&) = delete;

private:
    // Empty means the variable was not set at all, which differs from being set to an empty text.
    std::optional<std::string> before_;
};

// The directory carries the process id and the test's name, so tests run side by side in several
// processes do not share files.
class RasterProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path()
            / ("tv_raster_process_" + std::to_string(::getpid()) + "_"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // The limits outlast a test, so one that allows a second or 64 MiB would otherwise pass
        // them on to the next.
        SetRasterReaderLimits({});
        fs::remove_all(dir);
    }

    std::string Path(const std::string& name) const { return (dir / name).string(); }
    void WriteText(const std::string& name, const std::string& text) const
    {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    // A stand-in reader: a shell script doing what a dying GDAL would.
    std::string FakeReader(const std::string& name, const std::string& body) const
    {
        WriteText(name, "#!/bin/sh\n" + body + "\n");
        // The script is started as a program, so it needs the execute permission that a newly
        // written file lacks.
        fs::permissions(Path(name), fs::perms::owner_all);
        return Path(name);
    }

    fs::path dir;
};

// A whole batch run's keywords: every one must be given.
QList<QByteArray> BatchRun(const QByteArray& load, const QByteArray& save)
{
    // File names are relative to the folder the program is run in, and SAVE takes a name without
    // its ending: "out" stands for out.BMP.
    return {"LOAD=" + load, "SAVE=" + save, "MAP=Depth,90%", "COLOR=Spectrum", "INVERT=NO",
            "PIXEL=1",      "RANGE=0,10",   "FACT=1",        "UNIT=m"};
}

// Uses EXPECT throughout, so one run shows every field that differs and not just the first.
void ExpectSameModel(const MapModel& a, const MapModel& b)
{
    EXPECT_EQ(a.CellCount, b.CellCount);
    EXPECT_EQ(a.VarCount, b.VarCount);
    EXPECT_EQ(a.MaxColumn, b.MaxColumn);
    EXPECT_EQ(a.MaxRow, b.MaxRow);
    EXPECT_EQ(a.KeptPosition, b.KeptPosition);
    EXPECT_EQ(a.MapValueIndex, b.MapValueIndex);
    EXPECT_EQ(a.MapNames, b.MapNames);
    EXPECT_EQ(a.VarMinimum, b.VarMinimum);
    EXPECT_EQ(a.VarMaximum, b.VarMaximum);
    // With both ends of both ranges given, std::equal also fails when the lengths differ.
    EXPECT_TRUE(
        std::equal(a.CellRows.begin(), a.CellRows.end(), b.CellRows.begin(), b.CellRows.end()));
    EXPECT_TRUE(std::equal(a.CellColumns.begin(), a.CellColumns.end(), b.CellColumns.begin(),
                           b.CellColumns.end()));
    EXPECT_TRUE(std::equal(a.Cells.begin(), a.Cells.end(), b.Cells.begin(), b.Cells.end()));
    // Bit for bit, NaN or not.
    EXPECT_EQ(a.Values.size(), b.Values.size());
    // Under == a NaN would differ from itself and 0 would equal -0; comparing the bytes settles
    // both.
    EXPECT_EQ(std::memcmp(a.Values.data(), b.Values.data(), a.Values.size() * sizeof(float)), 0);
    EXPECT_EQ(a.Source.Reader, b.Source.Reader);
    EXPECT_EQ(a.Source.CrsWkt, b.Source.CrsWkt);
    EXPECT_EQ(a.Source.Epsg, b.Source.Epsg);
    EXPECT_EQ(a.Source.HasGeoTransform, b.Source.HasGeoTransform);
    EXPECT_EQ(a.Source.GeoTransform, b.Source.GeoTransform);
    EXPECT_EQ(a.Source.NoData, b.Source.NoData);
    EXPECT_EQ(a.Source.Categories, b.Source.Categories);
}

// Each file is read twice, by ReadDataFile through the reader program and by ReadRasterFile in
// this process, and model and note must agree. The files differ in what they carry: several bands
// with one unnamed, a text grid, a coordinate system, and netCDF variables.
TEST_F(RasterProcess, TheReaderGivesBackWhatGdalReadsInProcess)
{
    RasterGrid grid{37, 23, {{}, {}, {}}, {"Depth", "", "Heat"}};
    // The band starts empty, so its size equals i while it grows: i = 11 gives a hole, i = 12
    // gives 12 * 0.37 - 2 * 0.001 = 4.438.
    for (std::vector<float>& band : grid.bands)
        for (int i = 0; i < grid.columns * grid.rows; ++i)
            band.push_back(i % 11 == 0 ? NAN : float(i) * 0.37f - float(band.size() % 5) * 1e-3f);
    ASSERT_TRUE(WriteRaster(Path("three.tif"), "GTiff", grid));
    ASSERT_TRUE(WriteRaster(Path("one.asc"), "AAIGrid", {4, 3, {grid.bands[0]}, {}}));
    {
        // The copy gets a coordinate system by code, so that CrsWkt and Epsg have something to
        // compare. It must be closed before it is read, as GDAL may finish writing a file only
        // then.
        FixtureDataset source = MemoryRaster(grid);
        ASSERT_TRUE(source);
        OGRSpatialReference utm;
        utm.importFromEPSG(32633);
        ASSERT_EQ(source->SetSpatialRef(&utm), CE_None);
        CloseGdal(GetGDALDriverManager()->GetDriverByName("GTiff")->CreateCopy(
            Path("utm.tif").c_str(), source.get(), FALSE, nullptr, nullptr, nullptr));
    }
    ASSERT_TRUE(WriteNetcdf(Path("two.nc"),
                            {{"tas", grid.columns, grid.rows, {}, {grid.bands[1]}, "", false},
                             {"pr", grid.columns, grid.rows, {}, {grid.bands[2]}, "", false}}));
    for (const char* name : {"three.tif", "one.asc", "utm.tif", "two.nc"}) {
        SCOPED_TRACE(name);
        const DataFileRead data = ReadDataFile(Path(name));
        ASSERT_EQ(data.read.status, MapReadStatus::Ok) << data.read.error;
        const RasterReadResult direct = ReadRasterFile(Path(name), name);
        ASSERT_EQ(direct.status, RasterReadStatus::Ok) << direct.error;
        ExpectSameModel(data.read.model, direct.model);
        EXPECT_EQ(data.note, direct.note);
    }
}

// Runs shell scripts in place of the reader, each ending in another way, and checks the message
// made of it. All of them must come back as Malformed with an empty model.
TEST_F(RasterProcess, AReaderThatDiesOrHangsEndsInOneMessageNamingTheFile)
{
    WriteText("x.tif", "II*\0 not really a tiff");
    // The first number is the time limit in seconds, which the messages of the two hanging cases
    // repeat.
    SetRasterReaderLimits({1, 0});
    const struct {
        const char* name;
        // $$ is the shell's own process id, so the script kills itself. "exec sleep" turns the
        // shell into the sleep, while "sleep 60 & wait" leaves the sleep as a child that would
        // outlive a shell killed alone. Descriptor 3 is where the garbage goes in place of a
        // result.
        std::string body;
        // Compared as the start of the message, since the one on memory goes on with the limit.
        std::string error;
    } cases[] = {
        {"abort", "kill -ABRT $$", "GDAL stopped reading x.tif: it crashed (signal 6)"},
        {"segfault", "kill -SEGV $$", "GDAL stopped reading x.tif: it crashed (signal 11)"},
        {"hang", "exec sleep 60", "GDAL stopped reading x.tif: it took longer than 1 second"},
        {"hang in a child of its own", "sleep 60 & wait",
         "GDAL stopped reading x.tif: it took longer than 1 second"},
        {"out of memory", "exit 3",
         "GDAL stopped reading x.tif: it ran out of memory (its limit is "},
        {"other exit", "exit 9", "GDAL stopped reading x.tif: it ended with exit status 9"},
        {"nothing written", "exit 0", "GDAL stopped reading x.tif: it gave back no whole result"},
        {"garbage written", "printf 'TVSVWRR1 and then nonsense of some length' >&3",
         "GDAL stopped reading x.tif: it gave back no whole result"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one round of the loop: the script is written anew under the same name, and the
        // variable is restored before the next case.
        const ReaderOverride reader(FakeReader("reader.sh", c.body));
        const auto start = std::chrono::steady_clock::now();
        const DataFileRead data = ReadDataFile(Path("x.tif"));
        // Generous for a slow machine, yet well under the 60 seconds the scripts sleep, so waiting
        // for the sleep to finish would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_EQ(data.read.status, MapReadStatus::Malformed);
        EXPECT_EQ(data.read.error.substr(0, c.error.size()), c.error) << data.read.error;
        EXPECT_EQ(data.read.model.VarCount, 0);
    }
}

// A second thread sets the flag while the read waits on a reader that sleeps for a minute.
// ReadRasterInReader is called directly because it takes the flag and the reader's path as
// arguments.
TEST_F(RasterProcess, ACancelledReadEndsAtOnce)
{
    WriteText("x.tif", "II*\0");
    std::atomic<bool> cancel{false};
    std::thread later([&] {
        // Gives the read time to start, so the flag is meant to reach it while it waits and not
        // before it begins.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const RasterReadResult result = ReadRasterInReader(FakeReader("reader.sh", "exec sleep 60"),
                                                       Path("x.tif"), "x.tif", kMaxMapItems, &cancel);
    // A thread that is still joinable when destroyed ends the whole program, so it is joined
    // before the checks.
    later.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(result.status, RasterReadStatus::Bad);
    EXPECT_EQ(result.error, "Reading x.tif was cancelled");
}

#ifdef TV_HAS_HDF5
// 2,000 groups, each inside the one before: GDAL's HDF5 driver recurses
// through them until its stack runs out.
void WriteDeepGroups(const std::string& path, int depth)
{
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    // The file stands first, as the parent of the first group; after that each new group is made
    // in the last one added. All stay open until the chain is complete.
    std::vector<hid_t> groups{file};
    for (int i = 0; i < depth; ++i)
        groups.push_back(H5Gcreate2(groups.back(), "g", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    // Closes from the innermost group outwards and stops before index 0, which is the file and has
    // its own close call.
    for (std::size_t i = groups.size() - 1; i > 0; --i)
        H5Gclose(groups[i]);
    H5Fclose(file);
}

// The same file goes through ReadDataFile and then through the built program, and both must tell
// of the reader's end in the same words.
TEST_F(RasterProcess, AFormatLibraryCrashingIsToldAndTheBatchRunEndsWithStatusOne)
{
    WriteDeepGroups(Path("deep_groups.h5"), 2000);
    const DataFileRead data = ReadDataFile(Path("deep_groups.h5"));
    EXPECT_EQ(data.read.status, MapReadStatus::Malformed);
    // Under AddressSanitizer the reader reports the overflow and exits instead.
    const std::string expected = tv::test::kShadowMemorySanitizer
                                   ? "GDAL stopped reading deep_groups.h5: it "
                                   : "GDAL stopped reading deep_groups.h5: it crashed (signal ";
    EXPECT_EQ(data.read.error.substr(0, expected.size()), expected) << data.read.error;

    const testing::ChildRun run = testing::RunProgram(QByteArray::fromStdString(dir.string()),
                                                      BatchRun("deep_groups.h5", "out"));
    // The crash happens in the reader, so the program itself must live on to print the message and
    // leave with its own status.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.toStdString().find(expected), std::string::npos) << run.err.toStdString();
    // One line, but for the report a sanitizer's reader adds.
    if (!tv::test::kShadowMemorySanitizer) {
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    }
    // A failed run must leave no picture behind.
    EXPECT_FALSE(fs::exists(Path("out.BMP")));
}
#endif

TEST_F(RasterProcess, TheMemoryLimitHoldsTheReader)
{
    // Shadow memory reserves far more address space than such a limit would allow, so the reader
    // could not even start.
    if (tv::test::kShadowMemorySanitizer)
        GTEST_SKIP() << "no address-space limit under a sanitizer's shadow memory";
    // The pixels take 2000 * 2000 * 4 = 16,000,000 bytes, less than the limit below by themselves;
    // the reader needs room for its libraries and buffers as well.
    RasterGrid big{2000, 2000, {std::vector<float>(2000 * 2000, 1.5f)}, {}};
    ASSERT_TRUE(WriteRaster(Path("big.tif"), "GTiff", big));
    // 64 << 20 is 67,108,864 bytes. The 60 seconds keep the time limit from ending the read first.
    SetRasterReaderLimits({60, std::uint64_t{64} << 20});
    const DataFileRead data = ReadDataFile(Path("big.tif"));
    EXPECT_EQ(data.read.status, MapReadStatus::Malformed);
    // Two endings are right: the reader notices the failed allocation and says so itself, or it
    // dies of it and this process reports that. rfind with position 0 tests only the start of the
    // message.
    EXPECT_EQ(data.read.error.rfind("big.tif: not enough memory", 0) == 0
                  || data.read.error.rfind("GDAL stopped reading big.tif: it ", 0) == 0,
              true)
        << data.read.error;
}

// This process's children and whether each has ended (a zombie not yet reaped).
std::vector<std::pair<int, bool>> Children()
{
    std::vector<std::pair<int, bool>> children;
    // Linux lists children under the thread that started them, so the lists of all threads are
    // gathered.
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        for (int pid = 0; list >> pid;) {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)),
                             std::istreambuf_iterator<char>());
            // The program's name stands in parentheses and may itself hold spaces or a ')', so the
            // last one is sought. In "12 (sleep) Z" it is at 9, and the state letter two places
            // on, at 11.
            const std::size_t close = text.rfind(')');
            // A child gone since the list was read leaves the text empty, and counts as not ended.
            children.emplace_back(pid, close != std::string::npos && text.size() > close + 2
                                           && text[close + 2] == 'Z');
        }
    }
    return children;
}

// Whether every child has ended and been reaped within a few seconds (a
// reader is reaped on a thread of its own once its result is in).
bool NoChildrenSoon()
{
    // Polls up to 500 times, 10 ms apart, so for some five seconds at most, and returns as soon as
    // no child is left.
    for (int i = 0; i < 500 && !Children().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Children().empty();
}

// A batch run starts the reader before it knows the file it loads: the
// read that comes gives it the file, and the model is the one a reader
// started then would give. One gone before then is replaced.
TEST_F(RasterProcess, AReaderStartedEarlyReadsAsOneStartedLate)
{
    RasterGrid grid{37, 23, {{}, {}}, {"Depth", "Heat"}};
    // Here too the size equals i: i = 7 is a hole, i = 8 gives 2 + 8 = 10.
    for (std::vector<float>& band : grid.bands)
        for (int i = 0; i < grid.columns * grid.rows; ++i)
            band.push_back(i % 7 == 0 ? NAN : float(i) * 0.25f + float(band.size()));
    ASSERT_TRUE(WriteRaster(Path("two.tif"), "GTiff", grid));
    WriteText("small.txt", "1 1 1 1\n1 Depth\n0\n1\n1 1 0.5\n");
    const RasterReadResult direct = ReadRasterFile(Path("two.tif"), "two.tif");
    ASSERT_EQ(direct.status, RasterReadStatus::Ok) << direct.error;

    // The counts below take in all children of this process, so one left from an earlier read
    // would spoil them.
    ASSERT_TRUE(NoChildrenSoon());
    PrepareToReadDataFile(Path("small.txt")); // a map data file: no reader
    // A file that does not exist must not start a reader either, as the empty list below shows.
    PrepareToReadDataFile(Path("missing.tif"));
    EXPECT_TRUE(Children().empty());
    PrepareToReadDataFile(Path("two.tif"));
    // One reader now waits, started before any read has asked for it.
    EXPECT_EQ(Children().size(), 1u);
    const DataFileRead early = ReadDataFile(Path("two.tif"));
    EXPECT_TRUE(NoChildrenSoon());
    ASSERT_EQ(early.read.status, MapReadStatus::Ok) << early.read.error;
    ExpectSameModel(early.read.model, direct.model);
    EXPECT_TRUE(early.read.model.Values.Borrowed());

    // A reader started early that ends before it is given its file.
    {
        // Asked for before the override is in place, so that the script goes on to the real reader
        // and not to itself.
        const std::string real = RasterReaderProgram();
        // The script leaves at once when its first argument is "-", as in the early start, and
        // otherwise becomes the real reader with the same arguments. So the early reader dies and
        // its replacement works.
        const ReaderOverride gone(
            FakeReader("gone.sh", "[ \"$1\" = - ] && exit 0\nexec " + real + " \"$@\""));
        PrepareToReadDataFile(Path("two.tif"));
        // Waits until the only child is a zombie; without this the read might come while the early
        // reader is still ending, and the case would not be the one meant.
        for (int i = 0; i < 500 && !(Children().size() == 1 && Children()[0].second); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(Children().size() == 1 && Children()[0].second);
        const DataFileRead late = ReadDataFile(Path("two.tif"));
        ASSERT_EQ(late.read.status, MapReadStatus::Ok) << late.read.error;
        ExpectSameModel(late.read.model, direct.model);
        EXPECT_TRUE(NoChildrenSoon());
    }
}

TEST_F(RasterProcess, WithoutTheReaderARasterIsNoMapDataFile)
{
    ASSERT_TRUE(WriteRaster(Path("grid.tif"), "GTiff", {2, 1, {{1, 2}}, {}}));
    const ReaderOverride none(Path("no-such-reader"));
    EXPECT_FALSE(RasterFilesSupported());
    EXPECT_TRUE(RasterFilePatternList().empty());
    const DataFileRead data = ReadDataFile(Path("grid.tif"));
    EXPECT_EQ(data.read.status, MapReadStatus::Malformed);
    EXPECT_EQ(data.read.error.rfind("grid.tif, line 1: ", 0), 0u) << data.read.error;
}

// The built program finds the reader beside itself, and loads GDAL for
// nothing but a raster: the dynamic linker's own account of what it loads.
TEST_F(RasterProcess, TheProgramLoadsNoGdalAndFindsTheReaderBesideItself)
{
    WriteText("small.txt", "1 1 1 1\n1 Depth\n0\n1\n1 1 0.5\n");
    ASSERT_TRUE(WriteRaster(Path("grid.tif"), "GTiff", {2, 1, {{1, 2}}, {"Depth"}}));
    // The programs run below inherit this environment, so with the variable removed they must find
    // the reader on their own.
    const ReaderOverride none(std::nullopt);
    const QByteArray folder = QByteArray::fromStdString(dir.string());
    const struct {
        const char* name;
        QList<QByteArray> arguments;
    } runs[] = {
        {"--version", {"--version"}},
        {"--help", {"--help"}},
        {"a map data file", BatchRun("small.txt", "map")},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        // LD_DEBUG=files makes the dynamic linker write the files it loads to standard error.
        const testing::ChildRun run = testing::RunProgram(folder, r.arguments, {"LD_DEBUG=files"});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        // Qt must show up in the account; otherwise an empty one would pass the libgdal check
        // below without proving anything.
        EXPECT_NE(run.err.indexOf("file=libQt6Core"), -1) << "the linker's account is missing";
        EXPECT_EQ(run.err.indexOf("libgdal"), -1);
    }
    // The counterpart to the runs above: a raster does need the reader, so a picture written here
    // shows that it was found.
    const testing::ChildRun raster = testing::RunProgram(folder, BatchRun("grid.tif", "tif"));
    EXPECT_EQ(raster.status, 0) << raster.err.toStdString();
    EXPECT_TRUE(fs::exists(Path("tif.BMP")));
}

} // namespace
} // namespace tv

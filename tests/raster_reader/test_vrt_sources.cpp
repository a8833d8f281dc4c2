// What a VRT may take its pixels from, through the program's own reading
// (the reader program, confined): an address in any spelling reaches no
// server, a raw band reads nothing outside the VRT's folder, and nested or
// fanned-out VRTs end at their bounds.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gdal_priv.h>

#include "map/data_file.h"
#include "raster_reader/sandbox.h"
#include "raster_reader/vrt_sources.h"
#include "support/raster_fixtures.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// An HTTP server on 127.0.0.1 that counts whoever connects.
class CountingServer {
public:
    // Leaves the port at 0 so that the system picks a free one, then asks which it was. If any
    // step fails, port_ stays 0 and no thread starts, so a test must check Port() first.
    CountingServer()
    {
        // Close-on-exec keeps the listening socket out of any program the test process starts.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(fd_, 16) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // Started last, because the thread uses fd_ from its first round.
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd wait{fd_, POLLIN, 0};
                // The 20 ms limit brings the loop back to stop_ when nobody connects; a plain
                // blocking accept would hang the destructor's join.
                if (::poll(&wait, 1, 20) <= 0)
                    continue;
                const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;
                // Counted before the reply goes out, so a client that has its answer is already in
                // the count.
                ++connections_;
                // A complete, empty reply lets a client finish at once. The write leaves out the
                // string's closing zero byte.
                const char reply[] = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
                (void)!::write(client, reply, sizeof reply - 1);
                ::close(client);
            }
        });
    }
    // The order matters: stop the loop, wait for the thread, and only then close the socket it
    // polls. After a failed constructor there is no thread, and joining one would throw.
    ~CountingServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(fd_);
    }
    // The thread holds this object's address and the destructor closes fd_, so a copy would close
    // the same socket twice.
    CountingServer(const CountingServer&) = delete;
    CountingServer& operator=(const CountingServer&) = delete;

    int Port() const { return port_; }
    int Connections() const { return connections_; }

private:
    int fd_ = -1;
    int port_ = 0;
    // Atomic because the test's thread and the server's thread both use it. port_ can be a plain
    // int, since it is set before the thread starts and not changed afterwards.
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// Gives each test its own scratch folder, with data for the VRTs' own tiles and elsewhere for
// files outside it.
class VrtSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        GDALAllRegister();
        dir = fs::temp_directory_path()
            / ("tv_vrt_" + std::to_string(::getpid()) + "_"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "elsewhere");
        // The tile holds 1 to 6 and far.tif 7 to 12, so the values show which file was read.
        ASSERT_TRUE(WriteRaster(Path("data/tile.tif"), "GTiff", {3, 2, {{1, 2, 3, 4, 5, 6}}, {}}));
        ASSERT_TRUE(
            WriteRaster(Path("elsewhere/far.tif"), "GTiff", {3, 2, {{7, 8, 9, 10, 11, 12}}, {}}));
        // Six bytes, one for each pixel of a 3 x 2 Byte band, read as 65 to 70. The temporary
        // stream closes at the end of the statement, so the file is complete for the next step.
        std::ofstream(Path("data/raw.bin"), std::ios::binary) << "ABCDEF";
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // Replaces a file already there, and has closed it by the time it returns.
    void WriteText(const std::string& name, const std::string& text) const
    {
        std::ofstream(Path(name), std::ios::binary) << text;
    }

    fs::path dir;
};

// A 3 x 2 VRT of one band taking its pixels from `source` (a whole element).
std::string Vrt(const std::string& band, const std::string& before = "")
{
    // `before` lands ahead of the root element, which is where a prolog, a comment or a byte-order
    // mark goes.
    return before + "<VRTDataset rasterXSize=\"3\" rasterYSize=\"2\">" + band + "</VRTDataset>\n";
}

// One band copied from band 1 of `file`. With `relative`, GDAL looks for the name from the VRT's
// folder; without it, the name is taken as it stands. The name goes into the XML unescaped, which
// lets a test pass character references through.
std::string Simple(const std::string& file, bool relative = false)
{
    return "<VRTRasterBand dataType=\"Float32\" band=\"1\"><SimpleSource><SourceFilename "
           "relativeToVRT=\""
         + std::string(relative ? "1" : "0") + "\">" + file
         + "</SourceFilename><SourceBand>1</SourceBand></SimpleSource></VRTRasterBand>";
}

// A raw band takes the file's bytes as pixels without any format. With one byte per pixel and
// three per line, row r and column c, both from 0, are byte 3r + c: row 1, column 1 of raw.bin is
// byte 4, the letter E, or 69.
std::string Raw(const std::string& file, bool relative = true)
{
    return "<VRTRasterBand dataType=\"Byte\" band=\"1\" "
           "subClass=\"VRTRawRasterBand\"><SourceFilename "
           "relativeToVRT=\""
         + std::string(relative ? "1" : "0") + "\">" + file
         + "</SourceFilename><ImageOffset>0</ImageOffset><PixelOffset>1</"
           "PixelOffset><LineOffset>3</LineOffset>"
           "</VRTRasterBand>";
}

// The values GDAL itself reads from a file, band 1 row by row.
std::vector<float> GdalValues(const std::string& path)
{
    // Runs in the test process, apart from ReadDataFile, as the yardstick for accepted files. An
    // empty vector means the open or the read failed.
    GDALDataset* ds = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER);
    if (ds == nullptr)
        return {};
    const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
    std::vector<float> values(std::size_t(w) * std::size_t(h));
    if (ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, w, h, values.data(), w, h, GDT_Float32, 0, 0,
                                       nullptr)
        != CE_None)
        values.clear();
    GDALClose(ds);
    return values;
}

// Cells count from 1 and end before MaxRow and MaxColumn, so a 3 x 2 raster gives six values when
// these are 3 and 4. A missing cell turns into NAN, which is unequal even to itself and so fails
// the comparison.
std::vector<float> ModelValues(const MapModel& m)
{
    std::vector<float> values;
    for (int r = 1; r < m.MaxRow; ++r)
        for (int c = 1; c < m.MaxColumn; ++c)
            values.push_back(m.Cell(r, c) != nullptr ? m.Cell(r, c)[0] : NAN);
    return values;
}

TEST_F(VrtSources, NoAddressInAnySpellingReachesTheServer)
{
    CountingServer server;
    // Without a listening server, a count of 0 connections below would prove nothing.
    ASSERT_NE(server.Port(), 0);
    const std::string url = "/vsicurl/http://127.0.0.1:" + std::to_string(server.Port()) + "/a.tif";
    // The text becomes "&#47;vsicurl&#47;http&#58;..." and so on. An XML parser turns it back into
    // the address, but a search of the raw text for "/vsicurl/" finds nothing.
    std::string escaped; // every '/' and ':' as a character reference
    for (char c : url)
        escaped += c == '/' ? std::string("&#47;")
                 : c == ':' ? std::string("&#58;")
                            : std::string(1, c);
    // Not a case itself; outer.vrt names it, so the address lies one file further down.
    WriteText("inner.vrt", Vrt(Simple(url)));
    const struct {
        const char* name;
        std::string file;
        std::string text;
    } cases[] = {
        {"plain", "plain.vrt", Vrt(Simple(url))},
        {"after an XML prolog", "prolog.vrt", Vrt(Simple(url), "<?xml version=\"1.0\"?>\n")},
        {"after a comment", "comment.vrt", Vrt(Simple(url), "<!-- a mosaic -->")},
        {"after a byte-order mark", "bom.vrt", Vrt(Simple(url), "\xEF\xBB\xBF")},
        {"in character references", "escaped.vrt", Vrt(Simple(escaped))},
        {"after 17 MB of blanks", "blanks.vrt",
         "<VRTDataset rasterXSize=\"3\" rasterYSize=\"2\">" + std::string(17u << 20, ' ')
             + Simple(url) + "</VRTDataset>"},
        {"through a VRT it names", "outer.vrt", Vrt(Simple("inner.vrt", true))},
        {"named as a GeoTIFF", "x.tif", Vrt(Simple(url))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(c.file, c.text);
        const DataFileRead data = ReadDataFile(Path(c.file));
        EXPECT_EQ(data.read.status, MapReadStatus::Malformed);
        // The message holds the plain address even for the escaped case, so it must come from the
        // decoded text. Only the start is compared, which leaves room for more words after it.
        const std::string expected =
            c.file + ": the VRT takes pixels from \"" + url + "\", which is not a local file";
        EXPECT_EQ(data.read.error.substr(0, expected.size()), expected) << data.read.error;
        // The count is never reset, so a connection made in one case also fails the cases after
        // it.
        EXPECT_EQ(server.Connections(), 0);
    }
}

// Behind the checks, the reader cannot make a socket at all.
TEST_F(VrtSources, TheSandboxRefusesEverySocket)
{
    // The sandbox is entered in a child, so the test process keeps its own sockets for the other
    // tests.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // An empty string means the sandbox is in force. The 64-bit type is needed because 64 <<
        // 30 is 68,719,476,736, too large for a 32-bit int. The child leaves through _exit, so it
        // runs none of the test program's exit handlers.
        if (!EnterSandbox(std::uint64_t{64} << 30).empty())
            ::_exit(10);
        const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
        // Saved at once, because the calls that follow may overwrite errno.
        const int tcpErrno = errno;
        // Local sockets are tried too, since refusing only internet sockets would still leave a
        // way to other processes.
        const int local = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        int pair[2];
        const int paired = ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
        ::_exit(tcp == -1 && tcpErrno == EACCES && local == -1 && paired == -1 ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal fails here. Otherwise exit code 10 means the sandbox was not
    // entered, and 11 that a socket was made or the TCP one failed with an error other than
    // EACCES.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The two kinds of source have different limits: far.tif is allowed as an ordinary source but
// refused as a raw band. An ordinary source must open as a raster, while a raw band would show the
// bytes of any file as pixels.
TEST_F(VrtSources, SourcesMustBeRegularLocalFilesAndRawBandsInTheFolder)
{
    ASSERT_EQ(::mkfifo(Path("data/fifo.tif").c_str(), 0600), 0);
    // The link sits in the VRT's folder but leads out of it, so a check of the name alone would
    // let it through.
    fs::create_symlink("/etc/passwd", Path("data/link.bin"));
    const std::string far = Path("elsewhere/far.tif");
    const struct {
        const char* name;
        std::string text;
        std::string error; // empty: read, and as GDAL reads it
    } cases[] = {
        {"a tile beside it", Vrt(Simple("tile.tif", true)), ""},
        {"a tile anywhere on the machine", Vrt(Simple(far)), ""},
        {"a raw band beside it", Vrt(Raw("raw.bin")), ""},
        {"a raw band of /etc/passwd", Vrt(Raw("/etc/passwd")),
         "x.vrt: a raw band reads \"/etc/passwd\", which lies outside the VRT's folder"},
        {"a raw band climbing out", Vrt(Raw("../elsewhere/far.tif")),
         "x.vrt: a raw band reads \"../elsewhere/far.tif\", which lies outside the VRT's folder"},
        {"a raw band through a link", Vrt(Raw("link.bin")),
         "x.vrt: a raw band reads \"link.bin\", which lies outside the VRT's folder"},
        {"a raw band not relative to the VRT", Vrt(Raw("/etc/hostname", false)),
         "x.vrt: a raw band reads \"/etc/hostname\", which lies outside the VRT's folder"},
        {"a FIFO", Vrt(Simple("fifo.tif", true)),
         "x.vrt: the VRT takes pixels from \"fifo.tif\", which is not a regular file"},
        {"a device", Vrt(Simple("/dev/zero")),
         "x.vrt: the VRT takes pixels from \"/dev/zero\", which is not a regular file"},
        {"the process's environment", Vrt(Simple("/proc/self/environ")),
         "x.vrt: the VRT takes pixels from \"/proc/self/environ\", which is a file of the system, "
         "not of data"},
        {"memory by address", Vrt(Simple("MEM:::DATAPOINTER=0x1000,PIXELS=3,LINES=2")),
         "x.vrt: the VRT takes pixels from \"MEM:::DATAPOINTER=0x1000,PIXELS=3,LINES=2\", which is "
         "not there"},
        {"a missing tile", Vrt(Simple("gone.tif", true)),
         "x.vrt: the VRT takes pixels from \"gone.tif\", which is not there"},
        {"a Python pixel function",
         "<VRTDataset rasterXSize=\"3\" rasterYSize=\"2\"><VRTRasterBand dataType=\"Float32\" "
         "band=\"1\" "
         "subClass=\"VRTDerivedRasterBand\"><PixelFunctionType>f</"
         "PixelFunctionType><PixelFunctionLanguage>Python"
         "</PixelFunctionLanguage><PixelFunctionCode>import "
         "os</PixelFunctionCode></VRTRasterBand></VRTDataset>",
         "x.vrt: the VRT has a pixel function in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText("data/x.vrt", c.text);
        const auto start = std::chrono::steady_clock::now();
        const DataFileRead data = ReadDataFile(Path("data/x.vrt"));
        // The time is checked as well as the result, since a right answer that came only after a
        // long wait on a special file would otherwise pass.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        if (c.error.empty()) {
            ASSERT_EQ(data.read.status, MapReadStatus::Ok) << data.read.error;
            const std::vector<float> gdal = GdalValues(Path("data/x.vrt"));
            // Keeps two empty results from passing as equal.
            ASSERT_FALSE(gdal.empty());
            EXPECT_EQ(ModelValues(data.read.model), gdal);
        } else {
            EXPECT_EQ(data.read.status, MapReadStatus::Malformed);
            // Compares only as much as the table gives; the pixel function case lists just the
            // start of its message.
            EXPECT_EQ(data.read.error.substr(0, c.error.size()), c.error) << data.read.error;
        }
    }
}

TEST_F(VrtSources, NestingAndFanOutEndAtTheirBounds)
{
    // A chain of VRTs, each naming the next, down to the tile.
    const auto chain = [&](int depth) {
        // The deepest VRT names the tile and the loop then works up to level1. A second call with
        // a larger depth rewrites the old last level to name the new one.
        WriteText("data/level" + std::to_string(depth) + ".vrt", Vrt(Simple("tile.tif", true)));
        for (int d = depth - 1; d >= 1; --d)
            WriteText("data/level" + std::to_string(d) + ".vrt",
                      Vrt(Simple("level" + std::to_string(d + 1) + ".vrt", true)));
    };
    // With the bound of 8 in the message below, level1 to level8 are just allowed; the tile at the
    // end is a GeoTIFF and adds no level.
    chain(kMaxVrtDepth);
    const DataFileRead deep = ReadDataFile(Path("data/level1.vrt"));
    ASSERT_EQ(deep.read.status, MapReadStatus::Ok) << deep.read.error;
    // Each level passes the pixels on unchanged, so the top one must show the tile's own values.
    EXPECT_EQ(ModelValues(deep.read.model), GdalValues(Path("data/tile.tif")));
    // level8 now names level9, the ninth VRT, and the message gives that file as the place where
    // the bound was passed.
    chain(kMaxVrtDepth + 1);
    const DataFileRead deeper = ReadDataFile(Path("data/level1.vrt"));
    EXPECT_EQ(deeper.read.error,
              "level1.vrt: the VRTs it names are nested more than 8 deep (in level9.vrt)");

    // Twelve levels of VRTs, each naming the one below ten times: 10^12
    // sources for GDAL to open, refused after the first thousand.
    std::string sources;
    // NEXT is a placeholder that each level replaces with the file below it.
    for (int i = 0; i < 10; ++i)
        sources += "<SimpleSource><SourceFilename "
                   "relativeToVRT=\"1\">NEXT</SourceFilename></SimpleSource>";
    for (int d = 1; d <= 6; ++d) {
        std::string band =
            "<VRTRasterBand dataType=\"Float32\" band=\"1\">" + sources + "</VRTRasterBand>";
        // The last level names a real tile, so the fan has an end.
        const std::string next = d == 6 ? "tile.tif" : "fan" + std::to_string(d + 1) + ".vrt";
        // Each round replaces the first NEXT left. The loop ends because the file names put in do
        // not contain that word.
        for (std::size_t at; (at = band.find("NEXT")) != std::string::npos;)
            band.replace(at, 4, next);
        WriteText("data/fan" + std::to_string(d) + ".vrt", Vrt(band));
    }
    const auto start = std::chrono::steady_clock::now();
    const DataFileRead fan = ReadDataFile(Path("data/fan1.vrt"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Each file has only ten sources of its own, far below 1000, so the refusal must come from a
    // total kept across the nested VRTs.
    EXPECT_EQ(
        fan.read.error,
        "fan1.vrt: the VRT and the VRTs it names take their pixels from more than 1000 sources");
}

} // namespace
} // namespace tv

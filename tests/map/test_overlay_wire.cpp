// An overlay's geometry through the memory file: whole as written, refused
// whole when the reader wrote it short or wrong; and the request's
// arguments read back exactly.

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "map/overlay_request.h"
#include "map/overlay_wire.h"

namespace tv {
namespace {

// Values picked so that loss shows: 0.1 has no exact binary form and 1e-300 would become zero as a
// float. One path is closed and one open, so both flag values travel.
OverlayResult SmallResult()
{
    OverlayResult r;
    r.ok = true;
    r.geometry.paths.push_back({{{1.5, 2.25}, {3, -4}, {1e9, 0.1}}, true});
    r.geometry.paths.push_back({{{7, 8}}, false});
    r.geometry.points = {{0.5, 0.5}, {-3, 1e-300}};
    return r;
}

// Seeking to the end gives the size, and pread takes its own offset, so the moved file position
// does not matter. The checks are EXPECT because gtest's ASSERT macros cannot stand in a function
// that returns a value.
std::vector<unsigned char> Written(const OverlayResult& r)
{
    const int fd = ::memfd_create("test", MFD_CLOEXEC);
    EXPECT_TRUE(WriteOverlayResult(fd, r));
    std::vector<unsigned char> bytes(std::size_t(::lseek(fd, 0, SEEK_END)));
    EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    ::close(fd);
    return bytes;
}

// pwrite leaves the file position at 0 for the reader. An empty vector passes the check with 0
// bytes written and leaves a zero-length file.
std::optional<OverlayResult> ReadBack(const std::vector<unsigned char>& bytes)
{
    const int fd = ::memfd_create("test", MFD_CLOEXEC);
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    std::optional<OverlayResult> r = ReadOverlayResult(fd);
    ::close(fd);
    return r;
}

bool SameGeometry(const OverlayGeometry& a, const OverlayGeometry& b)
{
    // The path counts must agree before the loop indexes both vectors with one i. Coordinates are
    // compared without tolerance, as the doubles must come back unchanged.
    if (a.paths.size() != b.paths.size() || a.points != b.points)
        return false;
    for (std::size_t i = 0; i < a.paths.size(); ++i)
        if (a.paths[i].points != b.paths[i].points || a.paths[i].closed != b.paths[i].closed)
            return false;
    return true;
}

TEST(OverlayWire, ReadsBackWhatWasWritten)
{
    const OverlayResult r = SmallResult();
    const std::optional<OverlayResult> back = ReadBack(Written(r));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->ok);
    EXPECT_TRUE(SameGeometry(back->geometry, r.geometry));
    EXPECT_EQ(back->geometry.VertexCount(), 6u);

    OverlayResult failed;
    failed.error = "Overlay coast.shp, layer coast: has no CRS";
    const std::optional<OverlayResult> told = ReadBack(Written(failed));
    ASSERT_TRUE(told);
    EXPECT_FALSE(told->ok);
    EXPECT_EQ(told->error, failed.error);
}

TEST(OverlayWire, RefusesWhatNoReaderWroteWhole)
{
    const std::vector<unsigned char> good = Written(SmallResult());
    // The type of value decides how many bytes are overwritten, so the cases spell out
    // std::uint64_t: a plain int would replace only half of an eight-byte field.
    const auto put = [](std::vector<unsigned char>& b, std::size_t at, auto value) {
        std::memcpy(b.data() + at, &value, sizeof value);
    };
    // Layout: magic, ok, error (length 0), path count, then path 1's count,
    // closed and points.
    const struct {
        const char* name;
        // The offsets count eight bytes a field and hold only while the error is empty: ok at 8,
        // error length at 16, path count at 24, first path at 32. With at least 16 bytes of count
        // and flag a path, 2^60 paths come to 2^64 bytes, which wraps to 0 in 64 bits, so a bounds
        // check by plain multiplication would miss it.
        std::function<void(std::vector<unsigned char>&)> spoil;
    } cases[] = {
        {"empty", [](auto& b) { b.clear(); }},
        {"cut short", [](auto& b) { b.erase(b.end() - 8, b.end()); }},
        {"a byte more", [](auto& b) { b.push_back(0); }},
        {"wrong magic", [](auto& b) { b[0] ^= 1; }},
        {"ok neither 0 nor 1", [&](auto& b) { put(b, 8, std::uint64_t{2}); }},
        {"more paths than bytes", [&](auto& b) { put(b, 24, std::uint64_t{1} << 60); }},
        {"more points than bytes", [&](auto& b) { put(b, 32, std::uint64_t{1} << 59); }},
        {"closed neither 0 nor 1", [&](auto& b) { put(b, 40, std::uint64_t{7}); }},
        {"a NaN", [&](auto& b) { put(b, 48, std::numeric_limits<double>::quiet_NaN()); }},
        {"an infinity", [&](auto& b) { put(b, 56, std::numeric_limits<double>::infinity()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = good;
        c.spoil(bytes);
        EXPECT_FALSE(ReadBack(bytes));
    }
}

TEST(OverlayRequestParts, ReadBackExactly)
{
    OverlayRequest r;
    r.paths = {"coast.shp", "a;b c/track.gpx", ""};
    r.graticuleStep = 0.1;
    r.cellCoordinates = false;
    r.placed = true;
    // 30.000000000000004 is the double right after 30, so it survives as text only with 17
    // significant digits.
    r.geoTransform = {500000.1, 30.000000000000004, 0, 5800000, 1e-17, -30};
    r.crsWkt = "PROJCS[\"WGS 84 / UTM zone 33N\"]";
    r.columns = 2000;
    r.rows = 1;
    OverlayRequest back;
    // Both calls fill the same request: the arguments carry the step and the paths, the place text
    // carries the rest.
    ASSERT_TRUE(ReadOverlayArguments(OverlayArguments(r), back));
    ASSERT_TRUE(ReadOverlayPlace(OverlayPlaceText(r), back));
    EXPECT_EQ(back.paths, r.paths);
    EXPECT_EQ(back.graticuleStep, r.graticuleStep);
    EXPECT_EQ(back.cellCoordinates, r.cellCoordinates);
    EXPECT_EQ(back.placed, r.placed);
    EXPECT_EQ(back.geoTransform, r.geoTransform);
    EXPECT_EQ(back.crsWkt, r.crsWkt);
    EXPECT_EQ(back.columns, r.columns);
    EXPECT_EQ(back.rows, r.rows);

    for (const char* step : {"-1", "nan", "inf", "", "1x"}) {
        std::vector<std::string> bad = OverlayArguments(r);
        bad[0] = step;
        EXPECT_FALSE(ReadOverlayArguments(bad, back)) << step;
    }
    EXPECT_FALSE(ReadOverlayArguments({}, back));
    // Fields: CELLS PLACED GT0 .. GT5 COLUMNS ROWS CRS.
    const std::string text = OverlayPlaceText(r);
    std::vector<std::string> fields;
    for (std::size_t from = 0;;) {
        const std::size_t end = text.find('\0', from);
        fields.push_back(text.substr(from, end == std::string::npos ? end : end - from));
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    ASSERT_EQ(fields.size(), 11u);
    // Each pair spoils one field: the two flags, GT0 with a number too large for a double, GT5,
    // then a negative column count and a row count that is no number.
    for (const auto& [at, value] : std::vector<std::pair<std::size_t, std::string>>{
             {0, "2"}, {1, ""}, {2, "1e999"}, {7, "nan"}, {8, "-5"}, {9, "x"}}) {
        std::vector<std::string> spoilt = fields;
        spoilt[at] = value;
        std::string bad;
        // The separator is built as a one-character string because the literal "\0" would convert
        // to an empty string and join the fields together.
        for (std::size_t i = 0; i < spoilt.size(); ++i)
            bad += (i ? std::string(1, '\0') : std::string()) + spoilt[i];
        EXPECT_FALSE(ReadOverlayPlace(bad, back)) << at << " " << value;
    }
    // Cutting at the first separator from position 20 on ends the text after a whole field, so
    // what is refused here is the missing fields, not a damaged one.
    EXPECT_FALSE(ReadOverlayPlace(text.substr(0, text.find('\0', 20)), back));
}

} // namespace
} // namespace tv

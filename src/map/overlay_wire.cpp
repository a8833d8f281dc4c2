/*
 * Packs an overlay result into one run of bytes in a file and unpacks it with checks. The order is
 * the magic number, the ok flag, the error text, the path count, each path's point count, closed
 * flag and points, then the loose points' count and points, and the magic number again. Writer
 * gathers everything in memory before it touches the file, and Reader walks a copy of the file's
 * bytes in the same order. Numbers are copied in the machine's own byte order, so both ends must
 * run on the same kind of machine.
 */
#include "map/overlay_wire.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tv {
namespace {

constexpr std::uint64_t kMagic = 0x3156'4f56'5653'5654ull; // "TVSVOV1"
constexpr std::uint64_t kMaxTextBytes = std::uint64_t{1} << 20;

class Writer {
public:
    void Number(std::uint64_t value) { Put(&value, sizeof value); }
    void Text(const std::string& text)
    {
        Number(text.size());
        Put(text.data(), text.size());
        // Zeros pad the text so that every item starts on a multiple of 8: a 5-byte text takes 8
        // bytes for its length and 8 for itself. Reader::Text skips the same padding.
        while (bytes_.size() % 8 != 0)
            bytes_.push_back(0);
    }
    void Points(const std::vector<std::array<double, 2>>& points)
    {
        Put(points.data(), points.size() * sizeof(points[0]));
    }
    bool WriteTo(int fd) const
    {
        std::size_t at = 0;
        while (at < bytes_.size()) {
            // pwrite may take only part of the bytes, so the loop goes on from where it stopped; a
            // return of 0 counts as failure, or the loop might never end.
            const ssize_t n = ::pwrite(fd, bytes_.data() + at, bytes_.size() - at, off_t(at));
            if (n <= 0)
                return false;
            at += std::size_t(n);
        }
        return true;
    }

private:
    void Put(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
    }
    std::vector<unsigned char> bytes_;
};

class Reader {
public:
    explicit Reader(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    bool Number(std::uint64_t& value)
    {
        if (Left() < sizeof value)
            return false;
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    bool Text(std::string& text)
    {
        std::uint64_t n = 0;
        // The limit is tested before the length is rounded up to 8, so a huge n is refused before
        // n + 7 could wrap round to a small number.
        if (!Number(n) || n > kMaxTextBytes || (n + 7) / 8 * 8 > Left())
            return false;
        text.assign(reinterpret_cast<const char*>(bytes_.data() + at_), std::size_t(n));
        at_ += std::size_t((n + 7) / 8 * 8);
        return true;
    }
    // `count` points, each coordinate a finite number.
    bool Points(std::uint64_t count, std::vector<std::array<double, 2>>& points)
    {
        // Dividing the bytes left, rather than multiplying the count, cannot overflow: with 48
        // bytes left, at most 3 points of 16 bytes pass.
        if (count > Left() / sizeof(points[0]))
            return false;
        points.resize(std::size_t(count));
        // An empty vector's data() may be null, which memcpy must never be given.
        if (count > 0)
            std::memcpy(points.data(), bytes_.data() + at_, std::size_t(count) * sizeof(points[0]));
        at_ += std::size_t(count) * sizeof(points[0]);
        for (const auto& p : points)
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]))
                return false;
        return true;
    }
    std::size_t Left() const { return bytes_.size() - at_; }

private:
    std::vector<unsigned char> bytes_;
    std::size_t at_ = 0;
};

} // namespace

bool WriteOverlayResult(int fd, const OverlayResult& result)
{
    Writer out;
    out.Number(kMagic);
    out.Number(result.ok ? 1 : 0);
    // A failed result carries its message and zero counts, and a good one an empty text, so the
    // layout is the same for both.
    out.Text(result.ok ? std::string() : result.error);
    const OverlayGeometry& g = result.geometry;
    out.Number(result.ok ? g.paths.size() : 0);
    if (result.ok) {
        for (const OverlayPath& path : g.paths) {
            out.Number(path.points.size());
            out.Number(path.closed ? 1 : 0);
            out.Points(path.points);
        }
    }
    out.Number(result.ok ? g.points.size() : 0);
    if (result.ok)
        out.Points(g.points);
    out.Number(kMagic);
    return out.WriteTo(fd);
}

std::optional<OverlayResult> ReadOverlayResult(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size < 0)
        return std::nullopt;
    std::vector<unsigned char> bytes(std::size_t(info.st_size));
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::pread(fd, bytes.data() + at, bytes.size() - at, off_t(at));
        if (n <= 0)
            return std::nullopt;
        at += std::size_t(n);
    }
    Reader in(std::move(bytes));
    OverlayResult result;
    std::uint64_t magic = 0, ok = 0, pathCount = 0, pointCount = 0;
    if (!in.Number(magic) || magic != kMagic || !in.Number(ok) || ok > 1 || !in.Text(result.error)
        || !in.Number(pathCount))
        return std::nullopt;
    result.ok = ok == 1;
    // Each path takes at least its two numbers.
    if (pathCount > in.Left() / 16 || (!result.ok && pathCount != 0))
        return std::nullopt;
    // The count has been held against the bytes left, so a false one cannot ask for memory out of
    // proportion to the file.
    result.geometry.paths.resize(std::size_t(pathCount));
    for (OverlayPath& path : result.geometry.paths) {
        std::uint64_t count = 0, closed = 0;
        if (!in.Number(count) || !in.Number(closed) || closed > 1 || !in.Points(count, path.points))
            return std::nullopt;
        path.closed = closed == 1;
    }
    // The closing magic number must be the very last bytes, which refuses a file cut short or one
    // with something after the result.
    if (!in.Number(pointCount) || (!result.ok && pointCount != 0)
        || !in.Points(pointCount, result.geometry.points) || !in.Number(magic) || magic != kMagic
        || in.Left() != 0)
        return std::nullopt;
    // A failure without a message is refused too, so a caller given a failed result has a text to
    // show.
    if (!result.ok && result.error.empty())
        return std::nullopt;
    return result;
}

} // namespace tv

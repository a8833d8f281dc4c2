/*
 * Flattens the description of an opened raster into one string of bytes and rebuilds it at the
 * other end. BytesOf appends the fields through Out; InfoOf walks them through In, which keeps a
 * position and refuses to step past the end. The layout is written down nowhere else, so the order
 * and widths of the fields must change in both functions together. The checks are in InfoOf, which
 * gives nullopt at the first one that fails.
 */
#include "map/raster_session_wire.h"

#include <cmath>
#include <limits>

#include "map/map_reader.h"

namespace tv::session {
namespace {

constexpr std::uint64_t kMaxTextBytes = std::uint64_t{1} << 20;
constexpr std::uint64_t kMaxCategories = std::uint64_t{1} << 16;
constexpr std::uint64_t kMaxOverviews = 64;

// Numbers go in as their raw memory, without padding and in the machine's own byte order, so both
// ends must share one representation. The argument's type decides how many bytes are written,
// hence the casts to fixed-width types in BytesOf.
class Out {
public:
    template <class T>
    void Number(T value)
    {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        text_.append(bytes, sizeof(T));
    }
    void Text(const std::string& text)
    {
        Number(std::uint64_t(text.size()));
        text_ += text;
    }
    std::string Take() { return std::move(text_); }

private:
    std::string text_;
};

// Holds a reference, so the string must outlive this object. at_ never passes bytes_.size(), which
// keeps the subtractions below from wrapping round.
class In {
public:
    explicit In(const std::string& bytes) : bytes_(bytes) {}
    template <class T>
    bool Number(T& value)
    {
        if (bytes_.size() - at_ < sizeof(T))
            return false;
        std::memcpy(&value, bytes_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return true;
    }
    bool Text(std::string& text, std::uint64_t limit = kMaxTextBytes)
    {
        std::uint64_t n = 0;
        // The length is compared with what is left, not added to at_, as a huge n could overflow
        // the sum. With 20 bytes in all and at_ at 8, an n of 13 is refused.
        if (!Number(n) || n > limit || n > bytes_.size() - at_)
            return false;
        text.assign(bytes_.data() + at_, std::size_t(n));
        at_ += std::size_t(n);
        // A text with a zero byte inside fails although at_ has moved on; InfoOf gives up then, so
        // the position no longer matters.
        return text.find('\0') == std::string::npos;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

} // namespace

std::string BytesOf(const Info& info)
{
    Out out;
    out.Number(std::int32_t(info.columns));
    out.Number(std::int32_t(info.rows));
    out.Number(std::int32_t(info.bands));
    for (int b = 1; b <= info.bands; ++b)
        out.Text(info.names[std::size_t(b)]);
    const DataSource& s = info.source;
    out.Text(s.Reader);
    out.Text(s.CrsWkt);
    out.Number(std::int32_t(s.Epsg));
    out.Number(std::uint8_t(s.HasGeoTransform));
    for (const double g : s.GeoTransform)
        out.Number(g);
    for (int b = 1; b <= info.bands; ++b) {
        const std::optional<double>& noData = s.NoData[std::size_t(b)];
        out.Number(std::uint8_t(noData.has_value()));
        // Written even when there is no value, as 0.0, so that InfoOf can read a double here
        // whatever the flag says.
        out.Number(noData.value_or(0.0));
        const std::vector<std::string>& names = s.Categories[std::size_t(b)];
        out.Number(std::uint64_t(names.size()));
        for (const std::string& name : names)
            out.Text(name);
    }
    out.Number(std::int32_t(info.blockColumns));
    out.Number(std::int32_t(info.blockRows));
    out.Number(std::uint64_t(info.overviews.size()));
    for (const auto& [columns, rows] : info.overviews) {
        out.Number(std::int32_t(columns));
        out.Number(std::int32_t(rows));
    }
    out.Text(info.note);
    return out.Take();
}

std::optional<Info> InfoOf(const std::string& bytes, int maxBands)
{
    In in(bytes);
    Info info;
    std::int32_t columns = 0, rows = 0, bands = 0;
    // The band count is bounded before the vectors below are sized from it; a maxBands under 1
    // still admits one band.
    if (!in.Number(columns) || !in.Number(rows) || !in.Number(bands) || columns < 1
        || columns > kMaxGridSide || rows < 1 || rows > kMaxGridSide || bands < 1
        || bands > std::max(maxBands, 1))
        return std::nullopt;
    info.columns = columns;
    info.rows = rows;
    info.bands = bands;
    info.names.assign(std::size_t(bands) + 1, std::string());
    for (int b = 1; b <= bands; ++b) {
        std::string& name = info.names[std::size_t(b)];
        if (!in.Text(name, kMaxMapNameLength) || name.empty())
            return std::nullopt;
        // Names must differ: bands named a, b, a fail at the third.
        for (int other = 1; other < b; ++other)
            if (info.names[std::size_t(other)] == name)
                return std::nullopt;
    }
    DataSource& s = info.source;
    std::int32_t epsg = 0;
    std::uint8_t hasTransform = 0;
    if (!in.Text(s.Reader, 64) || !in.Text(s.CrsWkt) || !in.Number(epsg) || epsg < 0
        || !in.Number(hasTransform) || hasTransform > 1)
        return std::nullopt;
    s.Epsg = epsg;
    s.HasGeoTransform = hasTransform == 1;
    for (double& g : s.GeoTransform)
        if (!in.Number(g) || !std::isfinite(g))
            return std::nullopt;
    s.NoData.assign(std::size_t(bands) + 1, std::nullopt);
    s.Categories.assign(std::size_t(bands) + 1, {});
    for (int b = 1; b <= bands; ++b) {
        std::uint8_t has = 0;
        double value = 0;
        std::uint64_t count = 0;
        if (!in.Number(has) || has > 1 || !in.Number(value) || !in.Number(count)
            || count > kMaxCategories)
            return std::nullopt;
        if (has == 1)
            s.NoData[std::size_t(b)] = value;
        std::vector<std::string>& names = s.Categories[std::size_t(b)];
        // count is at most 65536 here, so a false count cannot make this resize take unbounded
        // memory.
        names.resize(std::size_t(count));
        for (std::string& name : names)
            if (!in.Text(name, 4096))
                return std::nullopt;
    }
    std::int32_t blockColumns = 0, blockRows = 0;
    std::uint64_t overviews = 0;
    if (!in.Number(blockColumns) || !in.Number(blockRows) || blockColumns < 1 || blockRows < 1
        || !in.Number(overviews) || overviews > kMaxOverviews)
        return std::nullopt;
    info.blockColumns = blockColumns;
    info.blockRows = blockRows;
    for (std::uint64_t i = 0; i < overviews; ++i) {
        std::int32_t c = 0, r = 0;
        if (!in.Number(c) || !in.Number(r) || c < 1 || r < 1 || c > columns || r > rows)
            return std::nullopt;
        info.overviews.emplace_back(c, r);
    }
    // Bytes left over mean that the two ends disagree on the layout, so they fail the whole.
    if (!in.Text(info.note) || !in.AtEnd())
        return std::nullopt;
    return info;
}

} // namespace tv::session

/*
 * Turns a band's GDAL metadata into a readable item name. BandName takes the first source that
 * gives text: the description, then the variable with its dimension values, then a number.
 * Dimension values pass through DimensionValue, which hands times to DateOf and keeps GDAL's text
 * when no date comes back. BandName leaves length and duplicates alone; MakeNamesUnique settles
 * duplicates over the whole list, with CutName making room for the suffix. No state outlives a
 * call.
 */
#include "map/raster_items.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "map/map_reader.h"
#include "map/raster_open.h"

namespace tv::raster {
namespace {

// The value of dimension `name` of a band, as "2004-03-01" when its units
// are a time since an origin, else as GDAL gives it.
std::string DimensionValue(GDALDataset& dataset, const std::string& name, const char* value)
{
    // Units and calendar are looked up on the dataset, under keys such as "time#units", while the
    // value itself comes from the band.
    const char* units = dataset.GetMetadataItem((name + "#units").c_str());
    const char* calendar = dataset.GetMetadataItem((name + "#calendar").c_str());
    char* end = nullptr;
    const double number = std::strtod(value, &end);
    // The whole text must be a number: "60" is tried as a date, while "" or "60x" is returned
    // unchanged.
    if (units != nullptr && end != value && *end == '\0')
        if (std::optional<std::string> date = DateOf(units, calendar ? calendar : "", number))
            return *date;
    return value;
}

std::string UpperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

} // namespace

std::string Trimmed(std::string text)
{
    // The cast keeps UTF-8 bytes from 128 up from counting as negative, and so as control
    // characters, where char is signed.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    return TrimName(text);
}

std::string CutName(const std::string& text, std::size_t n)
{
    if (text.size() <= n)
        return text;
    std::size_t end = n;
    // text[end] is the first byte dropped; while it continues a character, the cut moves back.
    // "aé" is the bytes 61 C3 A9: with n = 2 the cut falls before A9, moves to 1 and leaves "a".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return TrimName(std::string_view(text).substr(0, end));
}

std::optional<std::string> DateOf(std::string_view units, std::string_view calendar, double value)
{
    // In other calendars, such as one of 360 days, the same day count reaches another date, so the
    // raw value is kept. No calendar counts as the standard one.
    if (!calendar.empty() && calendar != "standard" && calendar != "gregorian"
        && calendar != "proleptic_gregorian")
        return std::nullopt;
    const std::size_t since = units.find(" since ");
    if (since == std::string_view::npos || !std::isfinite(value))
        return std::nullopt;
    const std::string unit(units.substr(0, since));
    double unitSeconds;
    if (unit == "days" || unit == "day" || unit == "d")
        unitSeconds = 86400;
    else if (unit == "hours" || unit == "hour" || unit == "hr" || unit == "h")
        unitSeconds = 3600;
    else if (unit == "minutes" || unit == "minute" || unit == "min")
        unitSeconds = 60;
    else if (unit == "seconds" || unit == "second" || unit == "sec" || unit == "s")
        unitSeconds = 1;
    else
        return std::nullopt;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    const std::string origin(units.substr(since + 7));
    // The separator is matched but not counted, so a bare "2004-01-01" gives 3 and the clock stays
    // at 00:00:00.
    const int got =
        std::sscanf(origin.c_str(), "%d-%d-%d%*[ T]%d:%d:%lf", &y, &mo, &d, &h, &mi, &s);
    if (got < 3 || mo < 1 || mo > 12 || d < 1 || d > 31)
        return std::nullopt;
    // The origin's clock as a clock reads, so seconds like 1e300 never reach the sum below.
    if (h < 0 || h > 24 || mi < 0 || mi > 59 || !(s >= 0 && s < 61))
        return std::nullopt;
    const double offset = value * unitSeconds;
    // Written as a negation so that NaN would fail too. The bound also stops a product that
    // overflowed to infinity before llround, whose result would be unspecified.
    if (!(std::fabs(offset) < 1e14))
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day start{year{y}, month{unsigned(mo)}, std::chrono::day{unsigned(d)}};
    // Refuses days the month lacks, such as 30 February, which the range check above lets through.
    if (!start.ok())
        return std::nullopt;
    // 60 days since 2004-01-01 are 5184000 seconds; January's 31 days and the leap February's 29
    // lead to 2004-03-01.
    const sys_seconds t = sys_days(start) + hours{h} + minutes{mi}
                        + std::chrono::seconds{std::llround(s)}
                        + std::chrono::seconds{std::llround(offset)};
    // floor, not a cast that rounds towards zero, keeps the clock from going negative before 1970:
    // -3600 seconds gives 1969-12-31 and 23:00.
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const auto clock = duration_cast<std::chrono::seconds>(t - day).count();
    char text[48];
    if (clock == 0)
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()),
                      unsigned(ymd.day()));
    else
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", int(ymd.year()),
                      unsigned(ymd.month()), unsigned(ymd.day()), int(clock / 3600),
                      int(clock / 60 % 60));
    return std::string(text);
}

std::string BandName(GDALDataset& dataset, GDALRasterBand& band, const std::string& variable,
                     int bandCount)
{
    std::string name = Trimmed(band.GetDescription());
    if (!name.empty())
        return name;
    const char* varName = band.GetMetadataItem("NETCDF_VARNAME");
    std::string base = varName != nullptr ? std::string(varName) : variable;
    std::string dimensions;
    for (char** item = band.GetMetadata(); item != nullptr && *item != nullptr; ++item) {
        std::string_view entry(*item);
        if (!StartsWith(entry, "NETCDF_DIM_"))
            continue;
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos)
            continue;
        // 11 is the length of "NETCDF_DIM_": "NETCDF_DIM_time=60" gives "time", and the value is
        // the rest of the item after the equals sign.
        const std::string dim(entry.substr(11, equals - 11));
        dimensions += " " + dim + "=" + DimensionValue(dataset, dim, *item + equals + 1);
    }
    if (!base.empty() && !dimensions.empty())
        return Trimmed(base + dimensions);
    // A 2-D variable among others as bands of one dataset.
    if (varName != nullptr && !base.empty())
        return Trimmed(base);
    if (!base.empty())
        return bandCount > 1 ? Trimmed(base + " " + std::to_string(band.GetBand())) : Trimmed(base);
    return "Band " + std::to_string(band.GetBand());
}

void MakeNamesUnique(std::vector<std::string>& names, std::size_t maxLength)
{
    std::unordered_set<std::string> taken;
    for (std::string& name : names) {
        // The insert both tests and records the name. The first of several alike stays as it is,
        // uncut even if longer than maxLength.
        if (taken.insert(UpperAscii(name)).second)
            continue;
        for (int n = 2;; ++n) {
            const std::string suffix = " #" + std::to_string(n);
            // Tested first because the unsigned subtraction would wrap round. With no room for a
            // base, the suffix stands alone.
            const std::string base = suffix.size() >= maxLength
                                       ? std::string()
                                       : CutName(name, maxLength - suffix.size());
            std::string candidate = base + suffix;
            // A candidate can itself be taken: after "a #2" and "a", a second "a" fails with " #2"
            // and becomes "a #3".
            if (taken.insert(UpperAscii(candidate)).second) {
                name = std::move(candidate);
                break;
            }
        }
    }
}

} // namespace tv::raster

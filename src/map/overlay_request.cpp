/*
 * Turns an overlay request into text and back in two halves: the graticule step and file paths as
 * an argument list, and the grid's place as NUL-separated fields. Each writer has a matching
 * reader that relies on the same field order. The readers store values as they check them, so a
 * false return can leave the request partly overwritten.
 */
#include "map/overlay_request.h"

#include <charconv>
#include <cmath>

namespace tv {
namespace {

constexpr std::size_t kPlaceFields = 11; // CELLS .. CRS-WKT

// Given no format or precision, to_chars writes the shortest text that reads back as the same
// double, so 0.1 travels as "0.1".
std::string Exact(double value)
{
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

// The whole text must be consumed, so "1.5x" and an empty text fail; "inf" and "nan", which
// from_chars accepts, fall to the finite check.
bool Real(const std::string& text, double& value)
{
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    return read.ec == std::errc() && read.ptr == text.data() + text.size() && std::isfinite(value);
}

bool Whole(const std::string& text, int& value)
{
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    return read.ec == std::errc() && read.ptr == text.data() + text.size() && value >= 0;
}

bool Flag(const std::string& text, bool& value)
{
    if (text != "0" && text != "1")
        return false;
    value = text == "1";
    return true;
}

} // namespace

std::vector<std::string> OverlayArguments(const OverlayRequest& request)
{
    std::vector<std::string> arguments{Exact(request.graticuleStep)};
    arguments.insert(arguments.end(), request.paths.begin(), request.paths.end());
    return arguments;
}

std::string OverlayPlaceText(const OverlayRequest& request)
{
    // The separator is added as a char, because a "\0" literal would append nothing.
    std::string text = std::string(request.cellCoordinates ? "1" : "0") + '\0'
                     + (request.placed ? "1" : "0") + '\0';
    for (double g : request.geoTransform)
        text += Exact(g) + '\0';
    text += std::to_string(request.columns) + '\0' + std::to_string(request.rows) + '\0';
    return text + request.crsWkt;
}

bool ReadOverlayArguments(const std::vector<std::string>& arguments, OverlayRequest& request)
{
    if (arguments.empty() || !Real(arguments[0], request.graticuleStep)
        || request.graticuleStep < 0.0)
        return false;
    request.paths.assign(arguments.begin() + 1, arguments.end());
    return true;
}

bool ReadOverlayPlace(const std::string& text, OverlayRequest& request)
{
    if (text.size() > kMaxOverlayPlaceBytes)
        return false;
    std::vector<std::string> fields;
    std::size_t from = 0;
    // Takes ten fields, each ended by a NUL; what follows the tenth is the CRS text, which may be
    // empty.
    while (fields.size() + 1 < kPlaceFields) {
        const std::size_t end = text.find('\0', from);
        if (end == std::string::npos)
            return false;
        fields.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    fields.push_back(text.substr(from));
    if (fields.back().find('\0') != std::string::npos || !Flag(fields[0], request.cellCoordinates)
        || !Flag(fields[1], request.placed))
        return false;
    for (std::size_t i = 0; i < 6; ++i)
        if (!Real(fields[2 + i], request.geoTransform[i]))
            return false;
    if (!Whole(fields[8], request.columns) || !Whole(fields[9], request.rows))
        return false;
    request.crsWkt = fields[10];
    return true;
}

} // namespace tv

#include "map/overlay_request.h"

#include <charconv>
#include <cmath>

namespace tv {
namespace {

constexpr std::size_t kFixedArguments = 12; // STEP .. CRS-WKT

std::string Exact(double value)
{
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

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
    std::vector<std::string> arguments{Exact(request.graticuleStep),
                                       request.cellCoordinates ? "1" : "0",
                                       request.placed ? "1" : "0"};
    for (double g : request.geoTransform)
        arguments.push_back(Exact(g));
    arguments.push_back(std::to_string(request.columns));
    arguments.push_back(std::to_string(request.rows));
    arguments.push_back(request.crsWkt);
    arguments.insert(arguments.end(), request.paths.begin(), request.paths.end());
    return arguments;
}

std::optional<OverlayRequest> OverlayRequestOf(const std::vector<std::string>& arguments)
{
    if (arguments.size() < kFixedArguments)
        return std::nullopt;
    OverlayRequest request;
    if (!Real(arguments[0], request.graticuleStep) || request.graticuleStep < 0.0
        || !Flag(arguments[1], request.cellCoordinates) || !Flag(arguments[2], request.placed))
        return std::nullopt;
    for (std::size_t i = 0; i < 6; ++i)
        if (!Real(arguments[3 + i], request.geoTransform[i]))
            return std::nullopt;
    if (!Whole(arguments[9], request.columns) || !Whole(arguments[10], request.rows))
        return std::nullopt;
    request.crsWkt = arguments[11];
    request.paths.assign(arguments.begin() + 12, arguments.end());
    return request;
}

} // namespace tv

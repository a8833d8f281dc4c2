/*
 * Lists a netCDF file's variables straight from its header, without reading their data, and gives
 * up with nullopt as soon as something makes the result doubtful. OwnNetcdfListing opens the file,
 * refuses it on cheap whole-file checks, then walks the variables once, collecting names and
 * sizes. The helpers above it judge one name, type or set of attributes each, and a single refusal
 * drops the whole list, never just one entry.
 */
#include "map/raster_netcdf.h"

#include <netcdf.h>

#include <algorithm>
#include <string_view>

namespace tv::raster {
namespace {

// Closes the file however the listing ends.
struct NetcdfFile {
    // -1 marks that there is nothing to close.
    int id = -1;
    ~NetcdfFile()
    {
        if (id >= 0)
            nc_close(id);
    }
};

bool PlainName(std::string_view name)
{
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == '.';
    };
    return !name.empty() && std::all_of(name.begin(), name.end(), plain);
}

bool NumberType(nc_type type)
{
    // Text, string and user-defined types reach the default.
    switch (type) {
    case NC_BYTE:
    case NC_SHORT:
    case NC_INT:
    case NC_FLOAT:
    case NC_DOUBLE:
    case NC_UBYTE:
    case NC_USHORT:
    case NC_UINT:
    case NC_INT64:
    case NC_UINT64:
        return true;
    default:
        return false;
    }
}

// Attributes by which one variable names others, which GDAL then leaves out
// of its list of rasters or reads beside them.
bool NamesOtherVariables(int file, int variable)
{
    int count = 0;
    // A failed query counts as a yes, so the caller gives up rather than list on incomplete
    // knowledge.
    if (nc_inq_varnatts(file, variable, &count) != NC_NOERR)
        return true;
    for (int a = 0; a < count; ++a) {
        char name[NC_MAX_NAME + 1] = {};
        if (nc_inq_attname(file, variable, a, name) != NC_NOERR)
            return true;
        for (const char* naming : {"coordinates", "bounds", "climatology", "ancillary_variables",
                                   "cell_measures", "geometry", "node_coordinates", "geolocation"})
            if (std::string_view(name) == naming)
                return true;
    }
    return false;
}

} // namespace

std::optional<std::vector<Listed>> OwnNetcdfListing(const std::string& gdalName)
{
    NetcdfFile file;
    if (nc_open(gdalName.c_str(), NC_NOWRITE, &file.id) != NC_NOERR) {
        file.id = -1;
        return std::nullopt;
    }
    int groups = 0;
    int variables = 0;
    // This count includes variables of fewer than two dimensions, so it only rules files out
    // early; the listed ones are counted again at the end. NC_GLOBAL checks the file's own
    // attributes the same way.
    if (nc_inq_grps(file.id, &groups, nullptr) != NC_NOERR || groups != 0
        || nc_inq_nvars(file.id, &variables) != NC_NOERR || variables < int(kOwnListingFrom)
        || NamesOtherVariables(file.id, NC_GLOBAL))
        return std::nullopt;
    std::vector<Listed> listed;
    nc_type firstType = NC_NAT;
    bool oneGrid = true;
    for (int v = 0; v < variables; ++v) {
        // Comes before the dimension test, so even a one-dimensional variable with "bounds"
        // refuses the file.
        if (NamesOtherVariables(file.id, v))
            return std::nullopt;
        int dimCount = 0;
        if (nc_inq_varndims(file.id, v, &dimCount) != NC_NOERR || dimCount < 0
            || dimCount > NC_MAX_VAR_DIMS)
            return std::nullopt;
        // Skipped before the name and type checks, so a one-dimensional text variable does not
        // refuse the file.
        if (dimCount < 2)
            continue;
        char name[NC_MAX_NAME + 1] = {};
        nc_type type = NC_NAT;
        std::vector<int> dims(std::size_t(dimCount), 0);
        if (nc_inq_var(file.id, v, name, &type, nullptr, dims.data(), nullptr) != NC_NOERR
            || !PlainName(name) || !NumberType(type))
            return std::nullopt;
        Listed entry;
        entry.name = "NETCDF:\"" + gdalName + "\":" + name;
        for (const int dim : dims) {
            std::size_t length = 0;
            if (nc_inq_dimlen(file.id, dim, &length) != NC_NOERR)
                return std::nullopt;
            entry.sizes.push_back(length);
        }
        // Alike in sizes and type GDAL may take them as bands of one dataset.
        if (listed.empty())
            firstType = type;
        else if (entry.sizes != listed.front().sizes || type != firstType)
            oneGrid = false;
        listed.push_back(std::move(entry));
    }
    // One differing variable clears oneGrid; an empty list leaves it set. Of 1200 variables, 300
    // with one dimension leave 900, below the limit of 1000, so GDAL lists the file.
    if (oneGrid || listed.size() < kOwnListingFrom)
        return std::nullopt;
    return listed;
}

} // namespace tv::raster

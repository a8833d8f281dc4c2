#pragma once
// netCDF files of very many variables, written through the netCDF library
// itself (GDAL's writer takes minutes for thousands of variables).

#include <netcdf.h>

#include <string>
#include <vector>

#include "support/raster_fixtures.h"

namespace tv {

// `count` float variables v0, v1, ... on (y = 2, x = 3), or on (time = 2,
// y, x) with a time coordinate in days, each with units and a fill value;
// variable k holds 10 k + 1 .. 10 k + 6 per step, and v1's first cell is its
// fill value. The last one lies on (x, y), another grid, when `oddOne`.
struct ManyVariables {
    int count = 0;
    int mode = NC_CLOBBER; // NC_CLOBBER: classic; NC_NETCDF4 | NC_CLOBBER: netCDF-4
    bool oddOne = true;
    bool timed = false;
    std::string attribute;     // another attribute of v0, its value "v1"
    std::string firstName;     // v0's name, when not "v0"
    bool group = false;        // a group beside the variables (netCDF-4)
    bool textVariable = false; // v0 a 2-D text variable
};

// `count` variables, as `change` makes them.
template <typename Change>
ManyVariables Many(int count, Change change)
{
    ManyVariables layout;
    layout.count = count;
    change(layout);
    return layout;
}
inline ManyVariables Many(int count)
{
    return Many(count, [](ManyVariables&) {});
}

inline bool WriteManyVariables(const std::string& path, const ManyVariables& layout)
{
    int file = -1;
    if (nc_create(path.c_str(), layout.mode, &file) != NC_NOERR)
        return false;
    bool ok = true;
    const auto check = [&](int status) { ok = ok && status == NC_NOERR; };
    int time = -1, y = -1, x = -1, timeVar = -1;
    check(nc_def_dim(file, "y", 2, &y));
    check(nc_def_dim(file, "x", 3, &x));
    if (layout.timed) {
        check(nc_def_dim(file, "time", 2, &time));
        check(nc_def_var(file, "time", NC_DOUBLE, 1, &time, &timeVar));
        check(nc_put_att_text(file, timeVar, "units", 21, "days since 2004-01-01"));
    }
    if (layout.group) {
        int group = -1;
        check(nc_def_grp(file, "more", &group));
    }
    const float fill = float(kFixtureNoData);
    std::vector<int> ids;
    for (int k = 0; ok && k < layout.count; ++k) {
        const bool odd = layout.oddOne && k == layout.count - 1;
        std::vector<int> dims = odd ? std::vector<int>{x, y} : std::vector<int>{y, x};
        if (layout.timed && !odd)
            dims.insert(dims.begin(), time);
        const std::string name =
            k == 0 && !layout.firstName.empty() ? layout.firstName : "v" + std::to_string(k);
        int id = -1;
        const nc_type type = k == 0 && layout.textVariable ? NC_CHAR : NC_FLOAT;
        check(nc_def_var(file, name.c_str(), type, int(dims.size()), dims.data(), &id));
        if (type == NC_FLOAT) {
            check(nc_put_att_text(file, id, "units", 1, "K"));
            check(nc_put_att_float(file, id, "_FillValue", NC_FLOAT, 1, &fill));
        }
        if (k == 0 && !layout.attribute.empty())
            check(nc_put_att_text(file, id, layout.attribute.c_str(), 2, "v1"));
        ids.push_back(type == NC_FLOAT ? id : -1);
    }
    check(nc_enddef(file));
    if (layout.timed) {
        const double days[2] = {0, 1};
        check(nc_put_var_double(file, timeVar, days));
    }
    for (std::size_t k = 0; ok && k < ids.size(); ++k) {
        if (ids[k] < 0)
            continue;
        std::vector<float> values;
        for (int step = 0; step < (layout.timed ? 2 : 1); ++step)
            for (int i = 1; i <= 6; ++i)
                values.push_back(float(10 * k + i + 100 * step));
        if (k == 1)
            values[0] = fill;
        check(nc_put_var_float(file, ids[k], values.data()));
    }
    return nc_close(file) == NC_NOERR && ok;
}

} // namespace tv

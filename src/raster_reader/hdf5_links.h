#pragma once
// What an HDF5 file may make the HDF5 library open. An external link names
// an object in another file, and a virtual dataset takes its values from
// datasets of other files; GDAL's HDF5 and netCDF drivers (a netCDF-4 file
// is an HDF5 file) follow both without asking. Before GDAL opens such a
// file, every external link and every virtual dataset's source file (and
// theirs, when they are HDF5 files in turn) is found with the HDF5 library
// and must be a regular local file in the folder of the file naming it or
// below it, the rule a VRT's raw band follows.

#include <string>
#include <string_view>

namespace tv {

inline constexpr int kMaxHdf5FileDepth = 8;     // a file linking to a file linking to ...
inline constexpr long kMaxHdf5Links = 200'000;  // links walked over all the files
inline constexpr int kMaxHdf5OtherFiles = 1000; // other files named, counted each time

// Empty when `path` (or the file of a NETCDF:/HDF5: variable name) is no
// HDF5 file, or one whose links and virtual datasets stay in its folder;
// else the message refusing it, starting with `displayName`, naming the
// link or dataset and the file it names.
std::string Hdf5LinkRefusal(const std::string& path, std::string_view displayName);

} // namespace tv

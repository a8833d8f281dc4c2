#pragma once
// The folder and the name of a path as the reader's checks of the files a
// data file names (VRT sources, HDF5 links) take them, without touching
// the file system.

#include <string>

namespace tv {

// "." for a bare name, "/" for a file at the root.
inline std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".")
         : slash == 0                 ? std::string("/")
                                      : path.substr(0, slash);
}

inline std::string FileNamePart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace tv

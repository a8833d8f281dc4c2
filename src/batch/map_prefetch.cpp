#include "batch/map_prefetch.h"

#include <system_error>

#include <sys/stat.h>

#include "platform/file_names.h"

namespace tv {

MapPrefetch::~MapPrefetch()
{
    Drop();
}

void MapPrefetch::Drop()
{
    if (thread_.joinable())
        thread_.join();
    fileName_.clear();
    result_ = DataFileRead{};
    failed_ = false;
}

void MapPrefetch::Start(const QString& fileName, const MapReadOptions& options)
{
    Drop();
    struct stat info {};
    if (::stat(FileNameBytes(fileName).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    const std::string path = FileNameString(fileName);
    try {
        thread_ = std::thread([this, path, options] {
            // Whatever goes wrong here is met again when the file is read in its turn.
            try {
                result_ = ReadDataFile(path, options);
            } catch (...) {
                failed_ = true;
            }
        });
    } catch (const std::system_error&) {
        return;   // no thread to be had: the file is read in its turn
    }
    fileName_ = fileName;
}

std::optional<DataFileRead> MapPrefetch::Take(const QString& fileName)
{
    if (!thread_.joinable() || fileName != fileName_)
        return std::nullopt;
    thread_.join();
    std::optional<DataFileRead> result;
    if (!failed_)
        result = std::move(result_);
    Drop();
    return result;
}

} // namespace tv

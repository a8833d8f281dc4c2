#include "raster_reader/hdf5_links.h"

#include <sys/stat.h>

#include <hdf5.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "map/raster_reader.h"
#include "raster_reader/path_parts.h"

namespace tv {
namespace {

struct Refused {
    std::string text;
};

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Closes an HDF5 identifier however the walk ends.
class Id {
public:
    Id(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    ~Id()
    {
        if (id_ >= 0)
            close_(id_);
    }
    Id(const Id&) = delete;
    Id& operator=(const Id&) = delete;
    hid_t get() const { return id_; }
    bool ok() const { return id_ >= 0; }

private:
    hid_t id_;
    herr_t (*close_)(hid_t);
};

class LinkCheck {
public:
    explicit LinkCheck(std::string_view shown) : shown_(shown) {}

    void File(const std::string& path, int depth, const std::string& within)
    {
        if (H5Fis_hdf5(path.c_str()) <= 0)
            return;
        in_ = within.empty() ? std::string() : " (in " + within + ")";
        if (depth > kMaxHdf5FileDepth)
            Refuse("the HDF5 files it links to are nested more than "
                   + std::to_string(kMaxHdf5FileDepth) + " deep" + in_);
        // Opened as GDAL opens it; nothing is followed but the walk below.
        const Id file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), &H5Fclose);
        if (!file.ok())
            return; // GDAL will say what is wrong with it
        folder_ = FolderOf(path);
        named_.clear();
        // Every link, once: the walk goes down group by group, and what a
        // hard link reaches is opened by its address, never by its path, so
        // thousands of nested groups take no longer than their number.
        file_ = file.get();
        H5Lvisit(file.get(), H5_INDEX_NAME, H5_ITER_NATIVE, &LinkCheck::VisitLink, this);
        if (!refusal_.empty())
            throw Refused{refusal_};
        // The files named, each checked as a file of its own.
        const std::vector<std::string> named = std::move(named_);
        for (const std::string& other : named)
            File(other, depth + 1, FileNamePart(other));
    }

private:
    [[noreturn]] void Refuse(const std::string& why) { throw Refused{shown_ + ": " + why}; }

    static herr_t VisitLink(hid_t group, const char* name, const H5L_info_t* info, void* self)
    {
        auto* check = static_cast<LinkCheck*>(self);
        try {
            check->Link(group, name, *info);
            return 0;
        } catch (const Refused& refused) {
            check->refusal_ = refused.text;
            return -1;
        }
    }

    void Link(hid_t group, const char* name, const H5L_info_t& info)
    {
        if (++links_ > kMaxHdf5Links)
            Refuse("it holds more than " + std::to_string(kMaxHdf5Links) + " links" + in_);
        const std::string link = std::string("/") + name;
        if (info.type == H5L_TYPE_HARD) {
            Object(info, link);
            return;
        }
        if (info.type != H5L_TYPE_EXTERNAL)
            return;
        std::vector<char> value(info.u.val_size + 1, '\0');
        unsigned flags = 0;
        const char* file = nullptr;
        const char* object = nullptr;
        if (H5Lget_val(group, name, value.data(), value.size(), H5P_DEFAULT) < 0
            || H5Lunpack_elink_val(value.data(), info.u.val_size, &flags, &file, &object) < 0
            || file == nullptr)
            Refuse("its external link " + link + " cannot be read" + in_);
        Named("its external link " + link + " names ", file);
    }

    // A virtual dataset's source files.
    void Object(const H5L_info_t& info, const std::string& link)
    {
#if H5_VERSION_GE(1, 12, 0)
        const Id opened(H5Oopen_by_token(file_, info.u.token), &H5Oclose);
#else
        const Id opened(H5Oopen_by_addr(file_, info.u.address), &H5Oclose);
#endif
        if (!opened.ok() || H5Iget_type(opened.get()) != H5I_DATASET)
            return;
        const Id creation(H5Dget_create_plist(opened.get()), &H5Pclose);
        if (!creation.ok() || H5Pget_layout(creation.get()) != H5D_VIRTUAL)
            return;
        std::size_t count = 0;
        if (H5Pget_virtual_count(creation.get(), &count) < 0)
            Refuse("its virtual dataset " + link + " cannot be read" + in_);
        for (std::size_t i = 0; i < count; ++i) {
            const ssize_t length = H5Pget_virtual_filename(creation.get(), i, nullptr, 0);
            if (length < 0)
                Refuse("its virtual dataset " + link + " cannot be read" + in_);
            std::string file(std::size_t(length) + 1, '\0');
            H5Pget_virtual_filename(creation.get(), i, file.data(), file.size());
            file.resize(std::size_t(length));
            if (file == ".")
                continue; // the file itself
            const std::string what = "its virtual dataset " + link + " takes values from ";
            // "%b" and the like stand for many files, made up when read.
            if (file.find('%') != std::string::npos)
                Refuse(what + "\"" + file + "\", a pattern of file names" + in_);
            Named(what, file);
        }
    }

    // Every place the HDF5 library may look for `written`: as written (from
    // the folder the program runs in), beside the file naming it, and by its
    // file name alone in both, as the library tries them in turn.
    void Named(const std::string& what, const std::string& written)
    {
        if (++others_ > kMaxHdf5OtherFiles)
            Refuse("it and the files it names link to more than "
                   + std::to_string(kMaxHdf5OtherFiles) + " other files");
        const std::string named = "\"" + written + "\"";
        if (written.empty() || StartsWith(written, "/vsi")
            || written.find("://") != std::string::npos)
            Refuse(what + named + ", which is not a local file" + in_);
        const std::string base = FileNamePart(written);
        std::vector<std::string> places{written, base, folder_ + "/" + base};
        if (written.front() != '/')
            places.push_back(folder_ + "/" + written);
        bool there = false;
        for (const std::string& place : places) {
            struct stat info {};
            if (::stat(place.c_str(), &info) != 0)
                continue;
            there = true;
            if (!S_ISREG(info.st_mode))
                Refuse(what + named + ", which is not a regular file" + in_);
            char file[PATH_MAX], home[PATH_MAX];
            if (::realpath(place.c_str(), file) == nullptr
                || ::realpath(folder_.c_str(), home) == nullptr)
                Refuse(what + named + ", which is not there" + in_);
            const std::string inside = std::string(home) == "/" ? "/" : std::string(home) + "/";
            if (!StartsWith(file, inside))
                Refuse(what + named + ", which lies outside the file's folder" + in_);
            named_.push_back(place);
        }
        if (!there)
            Refuse(what + named + ", which is not there" + in_);
    }

    std::string shown_;
    hid_t file_ = -1;
    std::string in_;
    std::string folder_;
    std::string refusal_;
    std::vector<std::string> named_;
    long links_ = 0;
    int others_ = 0;
};

} // namespace

std::string Hdf5LinkRefusal(const std::string& path, std::string_view displayName)
{
    std::string file = IsSubdatasetName(path) ? RasterFileOf(path) : path;
    if (file.empty())
        return {};
    if (file.front() != '/')
        file = "./" + file;
    // Only the places checked here: no prefix from the environment.
    ::unsetenv("HDF5_EXT_PREFIX");
    ::unsetenv("HDF5_VDS_PREFIX");
    // The library's own report of a file it cannot read is not ours to print.
    H5E_auto2_t handler = nullptr;
    void* data = nullptr;
    H5Eget_auto2(H5E_DEFAULT, &handler, &data);
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    std::string refusal;
    try {
        LinkCheck(displayName).File(file, 1, {});
    } catch (const Refused& refused) {
        refusal = refused.text;
    }
    H5Eset_auto2(H5E_DEFAULT, handler, data);
    return refusal;
}

} // namespace tv

/*
 * Searches the tree of VRTs reachable from one file and gives the first reason to refuse it, or an
 * empty text. VrtSourceRefusal starts SourceCheck::File, which gets a file's sources from Parsed,
 * puts each through Check and then descends into those that are not raw. A Refused thrown at any
 * depth ends the whole search and becomes the returned message. The parsed files and the source
 * count belong to one SourceCheck, so nothing carries over between calls.
 */
#include "raster_reader/vrt_sources.h"
#include "raster_reader/path_parts.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_minixml.h>
#include <cpl_string.h>

namespace tv {
namespace {

struct Refused {
    std::string text;
};

struct Named {
    std::string written;            // as the VRT gives it
    std::vector<std::string> paths; // where GDAL may look for it: beside the VRT, or from here
    bool raw = false;               // a raw band's file, read as bytes
};

// The defaults describe a file that is no VRT, which is also the result for one that cannot be
// opened or whose XML does not parse.
struct Vrt {
    bool isVrt = false;
    std::vector<Named> sources;
    std::string code; // a pixel function's language other than C, if any
};

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The file's bytes when its start makes GDAL take it for a VRT (the words
// "<VRTDataset" in its first 1024 bytes), else nothing.
std::optional<std::string> VrtText(const std::string& path, std::string_view shown)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::nullopt;
    // Closes the file on every way out, the throw below included.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closing(file, &std::fclose);
    std::string text(1024, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    if (text.size() <= 20 || text.find("<VRTDataset") == std::string::npos)
        return std::nullopt;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        // Tested before appending, so the text held never grows past the limit; the first 1024
        // bytes count towards it.
        if (text.size() + got > kMaxVrtBytes)
            throw Refused{std::string(shown) + ": a VRT over " + std::to_string(kMaxVrtBytes >> 20)
                          + " MB is not read (" + FileNamePart(path) + ")"};
        text.append(buffer, got);
    }
    return text;
}

// Siblings are taken by the loop and children by recursion, so a source is found at any depth of
// the XML. The parent is passed along because it decides whether a source is raw.
void Walk(const CPLXMLNode* node, const CPLXMLNode* parent, const std::string& folder, Vrt& vrt)
{
    for (; node != nullptr; node = node->psNext) {
        if (node->eType != CXT_Element)
            continue;
        const char* name = node->pszValue;
        if (EQUAL(name, "SourceFilename") || EQUAL(name, "SourceDataset")) {
            // A raw band names its file right under the band. A relative
            // name is taken both ways, beside the VRT and from the folder
            // the program runs in, whatever relativeToVRT says: every file
            // it could mean must pass.
            const bool raw = parent != nullptr && EQUAL(parent->pszValue, "VRTRasterBand");
            Named source{CPLGetXMLValue(node, nullptr, ""), {}, raw};
            source.paths.push_back(source.written);
            // In a VRT in /data, "b.tif" gives the places "b.tif" and "/data/b.tif"; an absolute
            // name gives only itself.
            if (!source.written.empty() && source.written.front() != '/')
                source.paths.push_back(folder + "/" + source.written);
            vrt.sources.push_back(std::move(source));
        } else if (EQUAL(name, "PixelFunctionCode")) {
            vrt.code = "a language other than C";
        } else if (EQUAL(name, "PixelFunctionLanguage")) {
            const char* language = CPLGetXMLValue(node, nullptr, "");
            if (!EQUAL(language, "C"))
                vrt.code = language;
        }
        Walk(node->psChild, node, folder, vrt);
    }
}

class SourceCheck {
public:
    explicit SourceCheck(std::string_view shown) : shown_(shown) {}

    void File(const std::string& path, int depth, const std::string& within)
    {
        // The reference stays good while the recursion below adds more files, since a std::map
        // does not move its entries.
        const Vrt& vrt = Parsed(path);
        if (!vrt.isVrt)
            return;
        const std::string in = within.empty() ? std::string() : " (in " + within + ")";
        // The starting file has depth 1, so a chain of 8 VRTs passes and a ninth is refused; an
        // ordinary raster at depth 9 has already returned above. This also stops a VRT that names
        // itself.
        if (depth > kMaxVrtDepth)
            Refuse("the VRTs it names are nested more than " + std::to_string(kMaxVrtDepth)
                   + " deep" + in);
        if (!vrt.code.empty())
            Refuse("the VRT has a pixel function in " + vrt.code
                   + ", which would run code from the file" + in);
        const std::string folder = FolderOf(path);
        for (const Named& source : vrt.sources) {
            // Counts visits, not distinct files: a VRT reached by two routes adds its sources
            // twice. Without this, VRTs that each name the next ten times would multiply the work
            // tenfold per level, even with parsing cached.
            if (++reached_ > kMaxVrtSources)
                Refuse("the VRT and the VRTs it names take their pixels from more than "
                       + std::to_string(kMaxVrtSources) + " sources");
            // Comes before the descent so that an existing place is known to be a regular file
            // before File opens it.
            Check(source, folder, in);
            if (!source.raw)
                for (const std::string& place : source.paths)
                    File(place, depth + 1, FileNamePart(place));
        }
    }

private:
    [[noreturn]] void Refuse(const std::string& why) { throw Refused{shown_ + ": " + why}; }

    const Vrt& Parsed(const std::string& path)
    {
        // Each path, as spelt, is read and parsed once; files that are no VRT are remembered too.
        const auto known = parsed_.find(path);
        if (known != parsed_.end())
            return known->second;
        Vrt vrt;
        if (const std::optional<std::string> text = VrtText(path, shown_)) {
            // Parsed as the VRT driver parses it: up to the first NUL.
            if (CPLXMLNode* root = CPLParseXMLString(text->c_str())) {
                vrt.isVrt = true;
                // Walk copies the names into strings, so the tree can be freed right after.
                Walk(root, nullptr, FolderOf(path), vrt);
                CPLDestroyXMLNode(root);
            }
        }
        return parsed_.emplace(path, std::move(vrt)).first->second;
    }

    void Check(const Named& source, const std::string& folder, const std::string& in)
    {
        const std::string what = source.raw ? "a raw band reads " : "the VRT takes pixels from ";
        const std::string named = "\"" + source.written + "\"";
        // GDAL would read these as something other than a file's name.
        if (source.written.empty() || StartsWith(source.written, "/vsi")
            || source.written.find("://") != std::string::npos
            || source.written.find('<') != std::string::npos)
            Refuse(what + named + ", which is not a local file" + in);
        bool there = false;
        // One existing place is enough, but every place that exists must pass the tests below,
        // because either could be the one read.
        for (const std::string& place : source.paths) {
            struct stat info {};
            if (::stat(place.c_str(), &info) != 0)
                continue;
            there = true;
            if (!S_ISREG(info.st_mode))
                Refuse(what + named + ", which is not a regular file" + in);
            // Files under /proc and /sys can look regular to stat, so the file system itself is
            // asked; if it cannot be told, the source is refused.
            struct statfs system {};
            if (::statfs(place.c_str(), &system) != 0 || system.f_type == PROC_SUPER_MAGIC
                || system.f_type == SYSFS_MAGIC)
                Refuse(what + named + ", which is a file of the system, not of data" + in);
            if (source.raw) {
                char file[PATH_MAX], home[PATH_MAX];
                // Resolves links and ".." on both sides, so a link inside the folder is judged by
                // where it leads.
                if (::realpath(place.c_str(), file) == nullptr
                    || ::realpath(folder.c_str(), home) == nullptr)
                    Refuse(what + named + ", which is not there" + in);
                // The closing slash keeps /database/x.raw from passing as inside /data. The root
                // already ends in one and must not get a second.
                const std::string inside = std::string(home) == "/" ? "/" : std::string(home) + "/";
                if (!StartsWith(file, inside))
                    Refuse(what + named + ", which lies outside the VRT's folder" + in);
            }
        }
        if (!there)
            Refuse(what + named + ", which is not there" + in);
    }

    std::string shown_;
    int reached_ = 0;
    std::map<std::string, Vrt> parsed_;
};

} // namespace

std::string VrtSourceRefusal(const std::string& path, std::string_view displayName)
{
    const std::string shown(displayName);
    // GDAL reads a name holding a VRT's words as the VRT itself.
    if (path.find("<VRTDataset") != std::string::npos)
        return shown + ": a file name holding \"<VRTDataset\" is not read";
    // Keeps XML parse errors quiet during the search. The catch below does not return, so the
    // handler is popped after a refusal as well.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    std::string refusal;
    try {
        // A relative name gets "./" in front, so "a.vrt" goes in as "./a.vrt" and has a folder
        // part. The empty last argument leaves "(in ...)" out of messages about the starting file
        // itself.
        SourceCheck(shown).File(path.empty() || path.front() == '/' ? path : "./" + path, 1, {});
    } catch (const Refused& refused) {
        refusal = refused.text;
    }
    CPLPopErrorHandler();
    return refusal;
}

} // namespace tv

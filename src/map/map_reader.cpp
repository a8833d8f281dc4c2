/*
 * Reads a map from a path or from text in memory and reports the outcome as a status, a model and
 * a message. Both ways turn the options into parser settings, choose where the bytes come from and
 * end in Run, the one place where the parser's exceptions become messages. A path is opened and
 * checked first, so one that cannot be read returns before a parser exists.
 */
#include "map/map_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "map/byte_source.h"
#include "map/map_parser.h"

namespace tv {
namespace {

using map_parser::MapParser;
using map_parser::Settings;

// The result points into `path`, so it is valid only as long as that string. "data/survey.txt"
// gives "survey.txt".
std::string_view FileNamePart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string_view(path)
                                      : std::string_view(path).substr(slash + 1);
}

// Closes the descriptor however the read ends.
struct FileDescriptor {
    int fd;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A thread count above kMaxReadThreads is cut to it, and zero or less takes the default. A block
// is at least one byte. The returned list is matched by position, so its order must follow the
// fields of Settings.
Settings SettingsOf(const MapReadOptions& options)
{
    const int threads = options.threads > 0 ? std::min(options.threads, kMaxReadThreads)
                                            : DefaultReadThreads();
    const std::size_t blockBytes = std::max<std::size_t>(options.blockBytes, 1);
    return {threads,
            blockBytes,
            options.windowBytes ? options.windowBytes : blockBytes,
            options.chunkBytes,
            options.minParallelBytes,
            options.maxFileBytes,
            options.betweenBlocks,
            options.keepOnly};
}

// The model is assigned only when Parse returns, so after an exception the result still holds an
// empty one.
MapReadResult Run(MapParser& parser, std::string_view displayName)
{
    MapReadResult result;
    try {
        result.model = parser.Parse();
        result.status = MapReadStatus::Ok;
        return result;
    } catch (const ParseError& e) {
        // A line number of 0 stands for an error tied to no line, and the message then has the
        // name alone before the colon.
        result.error = std::string(displayName) +
                       (e.line ? ", line " + std::to_string(e.line) + ": " : std::string(": ")) + e.what;
    } catch (const std::bad_alloc&) {
        result.error = std::string(displayName) + ": not enough memory to hold the map";
    }
    result.status = MapReadStatus::Malformed;
    return result;
}

} // namespace

int DefaultReadThreads()
{
    return DefaultThreadCount();
}

MapReadResult ParseMapData(std::string_view text, std::string_view displayName)
{
    return ParseMapData(text, displayName, MapReadOptions{});
}

MapReadResult ParseMapData(std::string_view text, std::string_view displayName,
                           const MapReadOptions& options)
{
    const Settings settings = SettingsOf(options);
    // A stream's length is passed as 0, as for a FIFO in ReadMapData, even though the text's size
    // is known here.
    if (options.textInBlocks || options.textAsStream) {
        TextSource source(text, options.textAsStream, options.streamPieceBytes);
        MapParser parser(source, options.textAsStream ? 0 : text.size(), settings);
        return Run(parser, displayName);
    }
    MapParser parser(text, settings);
    return Run(parser, displayName);
}

MapReadResult ReadMapData(const std::string& path)
{
    return ReadMapData(path, MapReadOptions{});
}

MapReadResult ReadMapData(const std::string& path, const MapReadOptions& options)
{
    MapReadResult result;   // CannotOpen
    // Without waiting for a FIFO's writer: the stream's reads wait, and
    // look at options.cancel while they do.
    const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    // fstat asks about the descriptor and not the path, so the answer is for the very file opened.
    // A directory can be opened for reading, hence its own test.
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || S_ISDIR(info.st_mode))
        return result;

    const std::string_view displayName = FileNamePart(path);
    const Settings settings = SettingsOf(options);
    const bool regular = S_ISREG(info.st_mode);
    // st_size gives a length only for regular files, so only they can be refused before a byte is
    // read.
    if (regular && static_cast<std::uint64_t>(info.st_size) > settings.maxBytes) {
        result.status = MapReadStatus::Malformed;
        result.error = std::string(displayName) + ": " + TooLong(settings.maxBytes);
        return result;
    }
    // Anything else (a FIFO, a device) is a stream of unknown length.
    FileSource source(file.fd, path, info, options.cancel);
    MapParser parser(source, regular ? static_cast<std::uint64_t>(info.st_size) : 0, settings);
    return Run(parser, displayName);
}

std::string TrimName(std::string_view text)
{
    // Only spaces and tabs count; a carriage return stays. Text made of blanks alone gives an
    // empty string.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace tv

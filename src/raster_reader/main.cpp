// tessaview-raster-reader SECONDS MEMORY PARENT BANDS FILE SHOWN-NAME
// tessaview-raster-reader -     (the same six, each ended by a NUL, read from descriptor 5)
// tessaview-raster-reader --session MEMORY PARENT BANDS FILE SHOWN-NAME
// tessaview-raster-reader --overlay SECONDS MEMORY PARENT ... (map/overlay_request.h)
// tessaview-raster-reader --georeferenced-picture SECONDS MEMORY PARENT
//
// The part of Tessaview that links GDAL, started by the program for each
// raster file (map/raster_process.h), never by hand. It confines itself,
// checks a VRT's sources, reads FILE and writes the result into the memory
// file the program gave it as descriptor 3, then a byte to descriptor 4. Exit status: 0 result
// written, 2 bad arguments, 3 out of memory, 4 no sandbox, 5 the result not written.
// Started with "-", it is started before its file is known: its libraries
// load while the program starts, and it waits for its arguments.
// With --georeferenced-picture it reads no file: it makes a GeoTIFF or KMZ
// of the picture the program describes in descriptor 5 and streams to
// descriptor 6 (raster_reader/georeferenced_picture.h).

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "map/geo_picture_wire.h"
#include "map/overlay_request.h"
#include "map/raster_reader.h"
#include "map/raster_values.h"
#include "map/raster_wire.h"
#include "raster_reader/georeferenced_picture.h"
#include "raster_reader/open_checks.h"
#include "raster_reader/overlay_mode.h"
#include "raster_reader/sandbox.h"
#include "raster_reader/session.h"

namespace {

constexpr int kResultFd = 3;
constexpr int kReadyFd = 4; // a byte here: the result is whole
constexpr int kArgumentsFd = 5;

// The arguments a reader started early is given, once the program knows them.
std::vector<std::string> ArgumentsGiven()
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(kArgumentsFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, std::size_t(n));
        if (text.size() > (std::size_t{1} << 20))
            return {};
    }
    ::close(kArgumentsFd);
    std::vector<std::string> arguments;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\0', at);
        if (end == std::string::npos)
            return {};
        arguments.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return arguments;
}

// The memory file's pages are made while GDAL reads: made as the result is
// written, they would take longer than the writing itself.
std::thread readying;

void ReadyResultMemory(std::uint64_t values)
{
    if (readying.joinable())
        return;
    // The values, a bit a cell, and room for the names and the rest.
    const std::uint64_t bytes = values * sizeof(float) + values / 8 + (std::uint64_t{64} << 10);
    readying = std::thread([bytes] { ::fallocate(kResultFd, 0, 0, off_t(bytes)); });
}

bool Number(const char* text, std::uint64_t& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

int MakePicture(char** argv)
{
    std::uint64_t seconds = 0, memory = 0, parent = 0;
    if (!Number(argv[2], seconds) || !Number(argv[3], memory) || !Number(argv[4], parent))
        return 2;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (std::uint64_t(::getppid()) != parent)
        return 2;
    ::close_range(tv::kGeoPictureRowsFd + 1, ~0U, 0);
    if (!tv::EnterSandbox(memory).empty())
        return 4;
    if (!tv::MakeGeoreferencedPicture(tv::kGeoPictureRequestFd, tv::kGeoPictureRowsFd, kResultFd))
        return 5;
    const char ready = 1;
    return ::write(kReadyFd, &ready, 1) == 1 ? 0 : 5;
}

int Run(int argc, char** argv)
{
    // Kept open on one file, answering the program (raster_reader/session.h).
    if (argc > 1 && std::strcmp(argv[1], "--session") == 0)
        return tv::RunRasterSession(argc - 1, argv + 1);
    if (argc > 1 && std::strcmp(argv[1], tv::kOverlayMode) == 0)
        return tv::RunOverlayMode(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], tv::kGeoPictureMode) == 0)
        return MakePicture(argv);
    std::uint64_t seconds = 0, memory = 0, parent = 0, bands = 0;
    if (argc != 7 || !Number(argv[1], seconds) || !Number(argv[2], memory) || !Number(argv[3], parent)
        || !Number(argv[4], bands) || bands < 1 || bands > std::uint64_t(INT32_MAX))
        return 2;
    // Ends with the program that started it, even when that one is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (std::uint64_t(::getppid()) != parent)
        return 2;
    // Nothing the program held open is wanted here but the result.
    ::close_range(kArgumentsFd, ~0U, 0);
    if (!tv::EnterSandbox(memory).empty())
        return 4;
    const std::string path = argv[5];
    const std::string shown = argv[6];
    tv::RasterReadResult result;
    std::string refusal = tv::OpenRefusal(path, shown);
    if (refusal.empty()) {
        tv::raster::valuesCounted = &ReadyResultMemory;
        result = tv::ReadRasterFile(path, shown, int(bands));
        if (readying.joinable())
            readying.join();
    } else {
        result.status = tv::RasterReadStatus::Bad;
        result.error = std::move(refusal);
    }
    if (!tv::WriteRasterResult(kResultFd, result))
        return 5;
    // The program reads the result while this process is still taken down.
    const char ready = 1;
    return ::write(kReadyFd, &ready, 1) == 1 ? 0 : 5;
}

} // namespace

int main(int argc, char** argv)
{
    int status;
    try {
        if (argc == 2 && std::string(argv[1]) == "-") {
            std::vector<std::string> given = ArgumentsGiven();
            given.insert(given.begin(), argv[0]);
            std::vector<char*> pointers;
            for (std::string& a : given)
                pointers.push_back(a.data());
            pointers.push_back(nullptr);
            status = Run(int(given.size()), pointers.data());
        } else {
            status = Run(argc, argv);
        }
    } catch (const std::bad_alloc&) {
        status = 3;
    }
    // GDAL's drivers are not taken down one by one: the process ends.
    std::_Exit(status);
}

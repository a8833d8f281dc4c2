// tessaview-raster-reader SECONDS MEMORY PARENT BANDS FILE SHOWN-NAME
// tessaview-raster-reader --session MEMORY PARENT BANDS FILE SHOWN-NAME
// tessaview-raster-reader --overlay SECONDS MEMORY PARENT ... (map/overlay_request.h)
//
// The part of Tessaview that links GDAL, started by the program for each
// raster file (map/raster_process.h), never by hand. It confines itself,
// checks a VRT's sources, reads FILE and writes the result into the memory
// file the program gave it as descriptor 3, then a byte to descriptor 4. Exit status: 0 result
// written, 2 bad arguments, 3 out of memory, 4 no sandbox, 5 the result not written.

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

#include "map/overlay_request.h"
#include "map/raster_reader.h"
#include "map/raster_wire.h"
#include "raster_reader/open_checks.h"
#include "raster_reader/overlay_mode.h"
#include "raster_reader/sandbox.h"
#include "raster_reader/session.h"

namespace {

constexpr int kResultFd = 3;
constexpr int kReadyFd = 4; // a byte here: the result is whole

bool Number(const char* text, std::uint64_t& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

int Run(int argc, char** argv)
{
    // Kept open on one file, answering the program (raster_reader/session.h).
    if (argc > 1 && std::strcmp(argv[1], "--session") == 0)
        return tv::RunRasterSession(argc - 1, argv + 1);
    if (argc > 1 && std::strcmp(argv[1], tv::kOverlayMode) == 0)
        return tv::RunOverlayMode(argc, argv);
    std::uint64_t seconds = 0, memory = 0, parent = 0, bands = 0;
    if (argc != 7 || !Number(argv[1], seconds) || !Number(argv[2], memory) || !Number(argv[3], parent)
        || !Number(argv[4], bands) || bands < 1 || bands > std::uint64_t(INT32_MAX))
        return 2;
    // Ends with the program that started it, even when that one is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (std::uint64_t(::getppid()) != parent)
        return 2;
    // Nothing the program held open is wanted here but the result.
    ::close_range(kReadyFd + 1, ~0U, 0);
    if (!tv::EnterSandbox(memory).empty())
        return 4;
    const std::string path = argv[5];
    const std::string shown = argv[6];
    tv::RasterReadResult result;
    std::string refusal = tv::OpenRefusal(path, shown);
    if (refusal.empty()) {
        result = tv::ReadRasterFile(path, shown, int(bands));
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
        status = Run(argc, argv);
    } catch (const std::bad_alloc&) {
        status = 3;
    }
    // GDAL's drivers are not taken down one by one: the process ends.
    std::_Exit(status);
}

#include "raster_reader/overlay_mode.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "map/overlay_reading.h"
#include "map/overlay_request.h"
#include "map/overlay_wire.h"
#include "raster_reader/sandbox.h"

namespace tv {
namespace {

constexpr int kResultFd = 3;
constexpr int kReadyFd = 4;      // a byte here: the result is whole
constexpr int kPlaceFd = 5;      // the place text, once the program has given it
constexpr int kPlaceGivenFd = 6; // an event file the program counts up once it has

bool Number(const char* text, std::uint64_t& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

// Waits for the program to give the place, and reads it.
bool ReadPlace(OverlayRequest& request)
{
    std::uint64_t count = 0;
    ssize_t n;
    while ((n = ::read(kPlaceGivenFd, &count, sizeof count)) < 0 && errno == EINTR) {
    }
    struct stat info {};
    if (n != sizeof count || ::fstat(kPlaceFd, &info) != 0 || info.st_size < 0
        || std::uint64_t(info.st_size) > kMaxOverlayPlaceBytes)
        return false;
    std::string text(std::size_t(info.st_size), '\0');
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t got = ::pread(kPlaceFd, text.data() + at, text.size() - at, off_t(at));
        if (got <= 0)
            return false;
        at += std::size_t(got);
    }
    return ReadOverlayPlace(text, request);
}

} // namespace

int RunOverlayMode(int argc, char** argv)
{
    // argv: program, "--overlay", SECONDS, MEMORY, PARENT, STEP, FILE...
    std::uint64_t seconds = 0, memory = 0, parent = 0;
    if (argc < 6 || !Number(argv[2], seconds) || !Number(argv[3], memory)
        || !Number(argv[4], parent))
        return 2;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (std::uint64_t(::getppid()) != parent)
        return 2;
    ::close_range(kPlaceGivenFd + 1, ~0U, 0);
    OverlayRequest request;
    if (!ReadOverlayArguments(std::vector<std::string>(argv + 5, argv + argc), request))
        return 2;
    if (!EnterSandbox(memory).empty())
        return 4;
    // The files are read while the program reads the raster.
    OverlaySources sources = ReadOverlaySources(request.paths);
    if (!ReadPlace(request))
        return 2;
    const OverlayResult result = PlaceOverlay(sources, request);
    if (!WriteOverlayResult(kResultFd, result))
        return 5;
    const char ready = 1;
    return ::write(kReadyFd, &ready, 1) == 1 ? 0 : 5;
}

} // namespace tv

#include "raster_reader/overlay_mode.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "map/overlay_reading.h"
#include "map/overlay_request.h"
#include "map/overlay_wire.h"
#include "raster_reader/sandbox.h"

namespace tv {
namespace {

constexpr int kResultFd = 3;
constexpr int kReadyFd = 4;

bool Number(const char* text, std::uint64_t& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

} // namespace

int RunOverlayMode(int argc, char** argv)
{
    // argv: program, "--overlay", SECONDS, MEMORY, PARENT, the request.
    std::uint64_t seconds = 0, memory = 0, parent = 0;
    if (argc < 5 || !Number(argv[2], seconds) || !Number(argv[3], memory)
        || !Number(argv[4], parent))
        return 2;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (std::uint64_t(::getppid()) != parent)
        return 2;
    ::close_range(kReadyFd + 1, ~0U, 0);
    const std::optional<OverlayRequest> request =
        OverlayRequestOf(std::vector<std::string>(argv + 5, argv + argc));
    if (!request)
        return 2;
    if (!EnterSandbox(memory).empty())
        return 4;
    const OverlayResult result = ReadOverlay(*request);
    if (!WriteOverlayResult(kResultFd, result))
        return 5;
    const char ready = 1;
    return ::write(kReadyFd, &ready, 1) == 1 ? 0 : 5;
}

} // namespace tv

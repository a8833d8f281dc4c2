#include "map/overlay_geometry.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "map/overlay_request.h"
#include "map/overlay_wire.h"
#include "map/raster_process.h"

extern char** environ;

namespace tv {
namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool Fail(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return false;
}

// Waits for the ready byte or the reader's end, stopping it (and whatever it
// started) at the deadline. True once the reader has said its result is whole.
bool AwaitReady(pid_t pid, int readyFd, int seconds, int& status, bool& timedOut)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    const Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    timedOut = false;
    for (;;) {
        char byte = 0;
        if (::read(readyFd, &byte, 1) == 1)
            return true;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return false;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            timedOut = true;
            ::kill(-pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        const int most = pidfd.get() >= 0 ? 1000 : 2;
        pollfd wait[2] = {{readyFd, POLLIN, 0}, {pidfd.get(), POLLIN, 0}};
        ::poll(wait, pidfd.get() >= 0 ? 2 : 1, int(std::min<long long>(most, left)));
    }
}

std::string FirstPathOf(const OverlayRequest& request)
{
    return request.paths.empty() ? std::string("the graticule") : request.paths.front();
}

} // namespace

std::size_t OverlayGeometry::VertexCount() const
{
    std::size_t n = points.size();
    for (const OverlayPath& path : paths)
        n += path.points.size();
    return n;
}

OverlayRequest OverlayRequestFor(const std::vector<std::string>& paths, double graticuleStep,
                                 const MapModel& model)
{
    OverlayRequest request;
    request.paths = paths;
    request.graticuleStep = graticuleStep;
    request.cellCoordinates = model.Source.Reader == "map data file" || model.Source.Reader.empty();
    request.placed = model.Source.HasGeoTransform;
    request.geoTransform = model.Source.GeoTransform;
    request.crsWkt = model.Source.CrsWkt;
    request.columns = std::max(model.MaxColumn - 1, 0);
    request.rows = std::max(model.MaxRow - 1, 0);
    return request;
}

bool LoadOverlayGeometry(const std::vector<std::string>& paths, double graticuleStep,
                         const MapModel& model, OverlayGeometry* out, std::string* error)
{
    const OverlayRequest request = OverlayRequestFor(paths, graticuleStep, model);
    if (graticuleStep > 0.0
        && (request.cellCoordinates || request.crsWkt.empty() || !request.placed))
        return Fail(error, "GRATICULE= draws lines of latitude and longitude, which need a raster "
                           "with a geotransform and a CRS; this map has none.");
    if (paths.empty() && graticuleStep <= 0.0) {
        if (out)
            *out = {};
        return true;
    }
    const std::string program = RasterReaderProgram();
    if (program.empty())
        return Fail(error, "Overlay " + FirstPathOf(request) + " cannot be read: the raster reader "
                               + std::string(kRasterReaderName) + " is not installed.");
    return LoadOverlayInReader(program, request, out, error);
}

bool LoadOverlayInReader(const std::string& program, const OverlayRequest& request,
                         OverlayGeometry* out, std::string* error)
{
    const std::string shown = FirstPathOf(request);
    const auto stopped = [&](const std::string& why) {
        return Fail(error, "GDAL stopped reading overlay " + shown + ": " + why);
    };
    const RasterReaderLimits limit = CurrentRasterReaderLimits();
    const int seconds = limit.seconds > 0 ? limit.seconds : 1;
    std::uint64_t memory = limit.memoryBytes;
    if (memory == 0) {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        memory = (pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize)
                                            : std::uint64_t{4} << 30)
               + (std::uint64_t{2} << 30);
    }
    const Fd memoryFile(::memfd_create("tessaview-overlay", MFD_CLOEXEC));
    const Fd result(memoryFile.get() >= 0 ? ::fcntl(memoryFile.get(), F_DUPFD_CLOEXEC, 10) : -1);
    if (result.get() < 0)
        return stopped("no memory file could be made for its result");
    int readyPipe[2];
    if (::pipe2(readyPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return stopped("no pipe could be made for it");
    const Fd readyRead(readyPipe[0]);
    const Fd readyWrite(::fcntl(readyPipe[1], F_DUPFD_CLOEXEC, 10));
    ::close(readyPipe[1]);
    if (readyWrite.get() < 0)
        return stopped("no pipe could be made for it");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, result.get(), 3);
    posix_spawn_file_actions_adddup2(&actions, readyWrite.get(), 4);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF
                                              | POSIX_SPAWN_SETPGROUP);
    std::vector<std::string> texts{program, kOverlayMode, std::to_string(seconds),
                                   std::to_string(memory), std::to_string(::getpid())};
    for (std::string& part : OverlayArguments(request))
        texts.push_back(std::move(part));
    std::vector<char*> arguments;
    for (std::string& text : texts)
        arguments.push_back(text.data());
    arguments.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return stopped("the raster reader " + program + " could not be started");

    int status = 0;
    bool timedOut = false;
    const bool ready = AwaitReady(pid, readyRead.get(), seconds, status, timedOut);
    std::optional<OverlayResult> read;
    if (ready || (!timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0))
        read = ReadOverlayResult(memoryFile.get());
    ::kill(-pid, SIGKILL);
    if (ready)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    if (timedOut)
        return stopped("it took longer than " + std::to_string(seconds) + " seconds");
    if (!read) {
        if (!ready && WIFSIGNALED(status))
            return stopped("it ended on signal " + std::to_string(WTERMSIG(status))
                           + ", perhaps for want of memory");
        if (!ready && WIFEXITED(status) && WEXITSTATUS(status) == kOverlayOutOfMemory)
            return stopped("it ran out of memory (its limit is " + std::to_string(memory >> 20)
                           + " MiB)");
        return stopped("it gave back no whole result");
    }
    if (!read->ok)
        return Fail(error, read->error);
    if (out)
        *out = std::move(read->geometry);
    return true;
}

} // namespace tv

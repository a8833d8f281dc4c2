/*
 * Loads overlay geometry by running a separate raster reader program and talking to it over
 * inherited descriptors. A request is built from the model; Start makes two memory files, an event
 * file and a pipe, spawns the reader with them as descriptors 3 to 6 and returns without waiting
 * for a result. Finish then writes the grid's place, raises the event, waits for the ready byte
 * under a deadline and reads the result back. Stop kills, reaps and closes whatever a load still
 * holds; failures of Start and Finish go through it, so a load can be started again.
 */
#include "map/overlay_geometry.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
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
    // Polls readable when the reader ends; it is -1 on a kernel without pidfd_open, where the loop
    // falls back to short polls.
    const Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    timedOut = false;
    for (;;) {
        char byte = 0;
        // The pipe's read end does not block, so with no byte yet this fails at once and the loop
        // goes on to look at the process.
        if (::read(readyFd, &byte, 1) == 1)
            return true;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // If the reader has ended, it is reaped here and `status` says how, so the caller must not
        // signal or wait for this pid again.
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
        // Rounded up: 0.4 ms left would count as 0, and a poll of 0 ms returns at once, spinning
        // until the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        // With a pidfd the reader's end wakes the poll, so a second is only an upper bound;
        // without one the loop asks again every 2 ms.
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
    // An empty reader name counts as a map data file, so such a model takes overlay coordinates as
    // columns and rows.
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
    OverlayLoad load;
    // The short circuit keeps Start's message: Finish on a load that was not started would write
    // its own over it.
    return load.Start(program, request, error) && load.Finish(request, out, error);
}

OverlayLoad::~OverlayLoad()
{
    Stop();
}

void OverlayLoad::Stop()
{
    // A negative pid signals the whole process group, which Start numbered after the reader.
    // Without the test, a `pid_` of -1 would turn into a signal to process 1.
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
    for (int* fd : {&result_, &ready_, &place_, &placeGiven_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

bool OverlayLoad::Start(const std::string& program, const OverlayRequest& request,
                        std::string* error)
{
    Stop();
    shown_ = FirstPathOf(request);
    const auto stopped = [&](const std::string& why) {
        Stop();
        return Fail(error, "GDAL stopped reading overlay " + shown_ + ": " + why);
    };
    const RasterReaderLimits limit = CurrentRasterReaderLimits();
    seconds_ = limit.seconds > 0 ? limit.seconds : 1;
    memory_ = limit.memoryBytes;
    // With no limit set, the reader gets the physical memory and 2 GiB more: 16 GiB gives 18 GiB,
    // or 6 GiB in all when the size cannot be asked.
    if (memory_ == 0) {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        memory_ = (pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize)
                                             : std::uint64_t{4} << 30)
                + (std::uint64_t{2} << 30);
    }
    // Above the standard three, so that each move to 3..6 is a copy.
    const auto high = [](int fd) {
        // The copy is numbered 10 or higher and the original is closed. A descriptor already at 3
        // to 6 could be overwritten in the child by an earlier move before its own turn came.
        const int moved = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 10) : -1;
        if (fd >= 0)
            ::close(fd);
        return moved;
    };
    result_ = high(::memfd_create("tessaview-overlay", MFD_CLOEXEC));
    place_ = high(::memfd_create("tessaview-overlay-place", MFD_CLOEXEC));
    placeGiven_ = high(::eventfd(0, EFD_CLOEXEC));
    if (result_ < 0 || place_ < 0 || placeGiven_ < 0)
        return stopped("no memory file could be made for its result");
    int readyPipe[2];
    if (::pipe2(readyPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return stopped("no pipe could be made for it");
    ready_ = readyPipe[0];
    const Fd readyWrite(high(readyPipe[1]));
    if (readyWrite.get() < 0)
        return stopped("no pipe could be made for it");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves close-on-exec off on the copy, so of the descriptors made here the reader
    // inherits just these four: result, ready pipe, place and event.
    posix_spawn_file_actions_adddup2(&actions, result_, 3);
    posix_spawn_file_actions_adddup2(&actions, readyWrite.get(), 4);
    posix_spawn_file_actions_adddup2(&actions, place_, 5);
    posix_spawn_file_actions_adddup2(&actions, placeGiven_, 6);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals pass through exec, so the reader is started with none blocked
    // and default actions.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Its own process group: a stop reaches whatever it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF
                                              | POSIX_SPAWN_SETPGROUP);
    std::vector<std::string> texts{program, kOverlayMode, std::to_string(seconds_),
                                   std::to_string(memory_), std::to_string(::getpid())};
    for (std::string& part : OverlayArguments(request))
        texts.push_back(std::move(part));
    // These pointers lead into the strings of `texts`, which must not grow or change until
    // posix_spawn has returned.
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
    pid_ = pid;
    return true;
}

bool OverlayLoad::Finish(const OverlayRequest& place, OverlayGeometry* out, std::string* error)
{
    const auto stopped = [&](const std::string& why) {
        Stop();
        return Fail(error, "GDAL stopped reading overlay " + shown_ + ": " + why);
    };
    if (!Started())
        return stopped("it was not started");
    // Checked before the grid is handed over, so a graticule that cannot be made ends the load
    // without waiting for the reader.
    if (place.graticuleStep > 0.0
        && (place.cellCoordinates || place.crsWkt.empty() || !place.placed)) {
        Stop();
        return Fail(error, "GRATICULE= draws lines of latitude and longitude, which need a raster "
                           "with a geotransform and a CRS; this map has none.");
    }
    const std::string text = OverlayPlaceText(place);
    const std::uint64_t one = 1;
    // The place is whole in its file before the event is raised; the other way round the reader
    // could wake to a partial text.
    if (::pwrite(place_, text.data(), text.size(), 0) != ssize_t(text.size())
        || ::write(placeGiven_, &one, sizeof one) != ssize_t(sizeof one))
        return stopped("its grid could not be handed to it");

    int status = 0;
    bool timedOut = false;
    const bool ready = AwaitReady(pid_, ready_, seconds_, status, timedOut);
    std::optional<OverlayResult> read;
    // The reader may write its byte and end between the read and the waitpid in AwaitReady; an
    // exit status of 0 then stands in for the byte.
    if (ready || (!timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0))
        read = ReadOverlayResult(result_);
    // AwaitReady has waited for it already, and the pid may belong to another process by now, so
    // Stop must not signal it.
    if (!ready)
        pid_ = -1; // reaped
    // Comes after the read, since it closes `result_`. After the ready byte the reader may still
    // be running and is killed here.
    Stop();
    if (timedOut)
        return Fail(error, "GDAL stopped reading overlay " + shown_ + ": it took longer than "
                               + std::to_string(seconds_) + " seconds");
    if (!read) {
        std::string why = "it gave back no whole result";
        if (!ready && WIFSIGNALED(status))
            why = "it ended on signal " + std::to_string(WTERMSIG(status))
                + ", perhaps for want of memory";
        else if (!ready && WIFEXITED(status) && WEXITSTATUS(status) == kOverlayOutOfMemory)
            why = "it ran out of memory (its limit is " + std::to_string(memory_ >> 20) + " MiB)";
        return Fail(error, "GDAL stopped reading overlay " + shown_ + ": " + why);
    }
    if (!read->ok)
        return Fail(error, read->error);
    if (out)
        *out = std::move(read->geometry);
    return true;
}

} // namespace tv

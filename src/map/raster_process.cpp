/*
 * Runs GDAL work in a separate reader program, so that a crash, a hang or a memory overrun there
 * comes back as an error text here. ReadRasterInReader takes a reader started early or spawns one,
 * waits in AwaitReader for its ready byte, its end, the deadline or a cancel, then reads the
 * result from a shared memory file. RunReaderJob waits the same way for a job whose request and
 * answer descriptors the caller supplies and whose input a callback streams. The limits and the
 * early reader are process-wide, each behind its own mutex.
 */
#include "map/raster_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "map/raster_wire.h"

// POSIX leaves this declaration to the program. Both spawns pass it on, so the reader runs with
// this process's environment.
extern char** environ;

namespace tv {
namespace {

// Under AddressSanitizer the reader's own reports are wanted on standard error.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kReaderSpeaks = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Tested in an inner #if, as a preprocessor without __has_feature could not parse the call even
// after a false defined().
constexpr bool kReaderSpeaks = true;
#else
constexpr bool kReaderSpeaks = false;
#endif
#else
constexpr bool kReaderSpeaks = false;
#endif

// How the reader program says it ran out of memory (see raster_reader/main.cpp).
constexpr int kOutOfMemoryExit = 3;

// Guards `limits`. A read copies them once at its start, so a later change leaves a running read
// alone.
std::mutex limitsLock;
RasterReaderLimits limits;

// Both checks are needed: a folder usually passes X_OK too, and only S_ISREG turns it down. stat
// follows links, so a link to a program counts.
bool IsProgram(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
        && ::access(path.c_str(), X_OK) == 0;
}

// Keeps the trailing slash, so a file name can be appended directly: "/usr/bin/x" gives
// "/usr/bin/". A path without a slash gives an empty string, which callers take as "not known".
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string RunningProgramFolder()
{
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the length comes from n. A full buffer may be a path
    // cut short and is treated as unknown.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return n > 0 && std::size_t(n) < sizeof buffer ? FolderOf(std::string(buffer, std::size_t(n)))
                                                   : std::string();
}

// The shared library or program this code is in (the Python module, say).
std::string ThisCodesFolder()
{
    // dladdr finds the loaded object holding the address of a function defined in this file;
    // realpath then makes its name absolute and follows links.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&RasterReaderProgram), &info) == 0
        || info.dli_fname == nullptr)
        return {};
    char resolved[PATH_MAX];
    return ::realpath(info.dli_fname, resolved) != nullptr ? FolderOf(resolved) : std::string();
}

// Physical memory plus 2 GiB: a machine with 16 GiB gives 18 GiB. When sysconf cannot tell, 4 GiB
// is assumed, which gives 6 GiB.
std::uint64_t DefaultMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const std::uint64_t physical = pages > 0 && pageSize > 0
                                     ? std::uint64_t(pages) * std::uint64_t(pageSize)
                                     : std::uint64_t{4} << 30;
    return physical + (std::uint64_t{2} << 30);
}

std::string ShownSeconds(int seconds)
{
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// Sole owner of a descriptor, closed on destruction; -1 means none. Early returns in the functions
// below rely on it to release what was made so far.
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
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        // The source is emptied before reset runs, so moving an Fd onto itself finds -1 to close
        // and gets its own descriptor back.
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    int get() const { return fd_; }
    // Closes the descriptor held before taking the new one, so it must not be passed the number it
    // already holds.
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// `what` completes the sentence, as in "GDAL stopped reading a.tif: it took longer than 1 second".
// The model in the result stays as constructed.
RasterReadResult Stopped(std::string_view displayName, const std::string& what)
{
    RasterReadResult result;
    result.status = RasterReadStatus::Bad;
    result.error = "GDAL stopped reading " + std::string(displayName) + ": " + what;
    return result;
}

// After Ready the process has not been waited for, and the caller must kill and reap it. After the
// other three it is already reaped. `status` describes how the reader ended by itself only for
// Exited.
enum class Ending { Ready, Exited, TimedOut, Cancelled };

// Waits for the reader to say its result is whole (a byte on `readyFd`) or
// to end, stopping it (and anything it started) at the deadline or on
// cancel. Once Ready, the result is read while the reader is still leaving.
Ending AwaitReader(pid_t pid, int readyFd, int seconds, const std::atomic<bool>* cancel,
                   int& status)
{
    using Clock = std::chrono::steady_clock;
    // A steady clock, so that setting the system time neither shortens nor stretches the limit.
    // The time starts here, so a reader started early is not charged for its idle wait.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    // Becomes readable when the process ends, which lets one poll watch both the ready byte and
    // the exit. It is -1 where the kernel lacks the call.
    const Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        char byte = 0;
        // Looked at before the exit, so a reader that reports and leaves at once still counts as
        // Ready. The read end must be non-blocking, or the loop would hang here past the deadline.
        if (::read(readyFd, &byte, 1) == 1)
            return Ending::Ready;
        // An error other than EINTR also ends the loop, as there is then no child to wait for.
        // `status` keeps the caller's value in that case, so callers set it beforehand.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        const Clock::time_point now = Clock::now();
        Ending ending;
        // Cancel is tested first: when the deadline has passed as well, the read is told as
        // cancelled.
        if (cancel != nullptr && cancel->load()) {
            ending = Ending::Cancelled;
        } else if (now >= deadline) {
            ending = Ending::TimedOut;
        } else {
            // The cast drops fractions of a millisecond, so one is added: with 0.4 ms left poll
            // waits 1 ms instead of spinning on a timeout of 0.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
            // Without a pidfd (an old kernel) the reader's end is looked for every 2 ms.
            const int most = pidfd.get() >= 0 ? (cancel != nullptr ? 50 : 1000) : 2;
            // The wait is the shorter of the two: with a cancel flag and 300 ms left it is 50 ms,
            // since setting the flag wakes no descriptor. The result of poll is not needed, as the
            // loop checks everything again.
            pollfd wait[2] = {{readyFd, POLLIN, 0}, {pidfd.get(), POLLIN, 0}};
            ::poll(wait, pidfd.get() >= 0 ? 2 : 1, int(std::min<long long>(most, left)));
            continue;
        }
        ::kill(-pid, SIGKILL);
        // SIGKILL cannot be caught, so this wait is expected to be short. Reaping here leaves no
        // zombie behind.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::kill(-pid, SIGKILL);
        return ending;
    }
    // Whatever the reader may have started goes with it.
    ::kill(-pid, SIGKILL);
    return Ending::Exited;
}

// A reader started: its process, the memory file it writes its result
// into, the pipe it says it is done on, and, for a reader started before its
// file is known, where its arguments go. `error` when it could not be started.
struct Launched {
    // Stays -1 until a spawn succeeds. With an empty `error` it means that no reader was tried or
    // taken, which is how TakeSpare tells its caller to launch one.
    pid_t pid = -1;
    // This process's ends, closed with the struct; they also make it move-only, so one reader has
    // one owner.
    Fd memoryFile, readyRead, arguments;
    std::string error;
};

// Starts `program` with `arguments`, or, without them, as a reader that
// waits for them on descriptor 5.
Launched Launch(const std::string& program, const std::vector<std::string>* arguments)
{
    Launched launched;
    // Sealing has to be allowed at creation: a memory file made without the flag refuses seals
    // later.
    launched.memoryFile.reset(::memfd_create("tessaview-raster", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (launched.memoryFile.get() < 0) {
        launched.error = "no memory file could be made for its result";
        return launched;
    }
    // Above the standard three, so that the move to 3 is always a copy.
    const Fd result(::fcntl(launched.memoryFile.get(), F_DUPFD_CLOEXEC, 10));
    if (result.get() < 0) {
        launched.error = "no memory file could be made for its result";
        return launched;
    }

    // The reader writes a byte here once its result is whole.
    int readyPipe[2];
    // Non-blocking for AwaitReader, which reads before it polls. Close-on-exec keeps the ends out
    // of other programs started meanwhile.
    if (::pipe2(readyPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        launched.error = "no pipe could be made for it";
        return launched;
    }
    launched.readyRead.reset(readyPipe[0]);
    // The write end is moved to 10 or above and the low original closed, so it cannot be one of
    // the numbers 0 to 5 that the child's setup overwrites.
    const Fd readyWriteEnd(::fcntl(readyPipe[1], F_DUPFD_CLOEXEC, 10));
    ::close(readyPipe[1]);
    const int readyWrite = readyWriteEnd.get();
    if (readyWrite < 0) {
        launched.error = "no pipe could be made for it";
        return launched;
    }
    // A socket, not a pipe: a send to a reader gone ends in an error, not SIGPIPE.
    Fd argumentsRead;
    if (arguments == nullptr) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            launched.error = "no socket could be made for it";
            return launched;
        }
        // Kept by the caller, who sends the arguments through it and closes it to mark their end.
        launched.arguments.reset(pair[0]);
        argumentsRead.reset(::fcntl(pair[1], F_DUPFD_CLOEXEC, 10));
        ::close(pair[1]);
        if (argumentsRead.get() < 0) {
            launched.error = "no socket could be made for it";
            return launched;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto a different number clears close-on-exec on the copy, so the reader inherits 3, 4
    // and, when waiting, 5, while the originals close at exec. The numbers are the agreement with
    // the reader program.
    posix_spawn_file_actions_adddup2(&actions, result.get(), 3);
    posix_spawn_file_actions_adddup2(&actions, readyWrite, 4);
    if (arguments == nullptr)
        posix_spawn_file_actions_adddup2(&actions, argumentsRead.get(), 5);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // GDAL and its libraries print as they fail; the message is ours.
    if (!kReaderSpeaks)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Blocked and ignored signals would otherwise pass through exec. With an empty mask and
    // default actions, signals such as SIGXCPU end the reader and show in its exit status.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Its own process group: a stop reaches whatever it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    // Each attribute set above takes effect only when its flag is named here. Without the group
    // flag, kill(-pid) would not reach the reader.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF
                                              | POSIX_SPAWN_SETPGROUP);

    // The lone argument "-" marks a waiting reader. The string is a named local because argv holds
    // only pointers, which must stay valid until the spawn returns.
    const std::string waiting = "-";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    if (arguments == nullptr)
        argv.push_back(const_cast<char*>(waiting.c_str()));
    else
        for (const std::string& a : *arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself and does not report through errno.
    if (spawned != 0) {
        launched.error = "the raster reader " + program + " could not be started";
        return launched;
    }
    launched.pid = pid;
    return launched;
}

// The reader started early (StartRasterReaderEarly), taken by the first read.
std::mutex spareLock;
// The program `spare` was started from, so that a read with another one does not take it. Both are
// guarded by spareLock.
std::string spareProgram;
Launched spare;

Launched TakeSpare(const std::string& program, const std::vector<std::string>& arguments)
{
    Launched taken;
    {
        std::lock_guard<std::mutex> hold(spareLock);
        // The empty value, with pid -1, sends the caller to Launch. A spare of another program
        // stays in place.
        if (spare.pid <= 0 || spareProgram != program)
            return taken;
        // Swapping leaves an empty `spare`, so no two reads get the same reader and another may be
        // started early. The sending below runs outside the lock.
        std::swap(taken, spare);
    }
    // Each argument ends in a zero byte, which no path can contain: "5" and "/a b" travel as 5,
    // zero, /a b, zero, with no quoting.
    std::string text;
    for (const std::string& a : arguments)
        text.append(a).push_back('\0');
    std::size_t sent = 0;
    // A stream socket may take only part of the text, so the loop goes on from what was sent.
    while (sent < text.size()) {
        const ssize_t n =
            ::send(taken.arguments.get(), text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sent += std::size_t(n);
    }
    // Closing our end marks the end of the arguments. It comes before the check, so it happens on
    // failure too.
    taken.arguments.reset();
    if (sent == text.size())
        return taken;
    // Gone (or going): it is taken down, and the read starts another.
    int status = 0;
    ::kill(-taken.pid, SIGKILL);
    // The reader is reaped before the empty value is returned, as its pid is dropped with `taken`.
    while (::waitpid(taken.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return Launched();
}

} // namespace

void StartRasterReaderEarly(const std::string& program)
{
    if (program.empty())
        return;
    // Held across the launch, so two threads calling at once start one reader and the second finds
    // it.
    std::lock_guard<std::mutex> hold(spareLock);
    if (spare.pid > 0)
        return;
    Launched started = Launch(program, nullptr);
    // A failed start is not reported: the first read finds no spare, launches its own reader and
    // tells any error then.
    if (started.pid <= 0)
        return;
    spare = std::move(started);
    spareProgram = program;
}

RasterReaderLimits CurrentRasterReaderLimits()
{
    std::lock_guard<std::mutex> hold(limitsLock);
    return limits;
}

void SetRasterReaderLimits(const RasterReaderLimits& given)
{
    std::lock_guard<std::mutex> hold(limitsLock);
    limits = given;
}

std::string RasterReaderProgram()
{
    // A path given in the environment is final: if it names no program the answer is empty, and
    // the places below are not tried. An empty variable counts as unset.
    if (const char* given = std::getenv("TESSAVIEW_RASTER_READER");
        given != nullptr && *given != '\0')
        return IsProgram(given) ? std::string(given) : std::string();
    // Tried in order, the first program found winning: beside the running program, in libexec next
    // to its folder, beside this code, then the installed path if one was compiled in.
    std::vector<std::string> places;
    const std::string program = RunningProgramFolder();
    if (!program.empty()) {
        places.push_back(program + kRasterReaderName);
        places.push_back(program + "../libexec/tessaview/" + kRasterReaderName);
    }
    const std::string code = ThisCodesFolder();
    // Differs when this code is in a library loaded by another program, such as an interpreter.
    // When the folders match, the place is already listed.
    if (!code.empty() && code != program)
        places.push_back(code + kRasterReaderName);
#ifdef TESSAVIEW_INSTALLED_RASTER_READER
    places.push_back(TESSAVIEW_INSTALLED_RASTER_READER);
#endif
    for (const std::string& place : places)
        if (IsProgram(place))
            return place;
    return {};
}

RasterReadResult ReadRasterInReader(const std::string& program, const std::string& path,
                                    std::string_view displayName, int maxBands,
                                    const std::atomic<bool>* cancel)
{
    const RasterReaderLimits limit = CurrentRasterReaderLimits();
    // A limit of zero or less becomes one second, and a memory limit of 0 the machine's default.
    const int seconds = limit.seconds > 0 ? limit.seconds : 1;
    const std::uint64_t memory = limit.memoryBytes > 0 ? limit.memoryBytes : DefaultMemoryBytes();
    const std::string shown(displayName);
    // The order is what the reader is given either way, on its command line or through the socket,
    // so a change here needs the same change in the reader.
    const std::vector<std::string> arguments = {std::to_string(seconds),
                                                std::to_string(memory),
                                                std::to_string(::getpid()),
                                                std::to_string(std::max(maxBands, 1)),
                                                path,
                                                shown};
    // A reader started early is given its arguments; should it be gone, another is started.
    Launched launched = TakeSpare(program, arguments);
    if (launched.pid <= 0)
        launched = Launch(program, &arguments);
    if (!launched.error.empty())
        return Stopped(displayName, launched.error);
    const pid_t pid = launched.pid;
    const Fd& memoryFile = launched.memoryFile;
    const Fd& readyRead = launched.readyRead;

    int status = 0;
    Ending ending = AwaitReader(pid, readyRead.get(), seconds, cancel, status);
    if (ending == Ending::Ready) {
        std::optional<RasterReadResult> read = ReadRasterResult(memoryFile.get());
        // The result comes from another process, so its variable count is held against the number
        // asked for, taken as at least 1; a larger one is told as no whole result.
        if (read && read->model.VarCount > std::max(maxBands, 1))
            read.reset();
        // Taking down a process that loaded GDAL takes milliseconds, and its
        // result no longer depends on it: it is reaped on a thread of its own.
        ::kill(-pid, SIGKILL);
        // `pid` is captured by value because this function may return before the thread ends.
        // Without the wait the killed reader would stay a zombie.
        std::thread([pid] {
            int ended = 0;
            while (::waitpid(pid, &ended, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        if (!read)
            return Stopped(displayName, "it gave back no whole result");
        return std::move(*read);
    }
    if (ending == Ending::Cancelled) {
        RasterReadResult cancelled;
        cancelled.status = RasterReadStatus::Bad;
        cancelled.error = "Reading " + shown + " was cancelled";
        return cancelled;
    }
    if (ending == Ending::TimedOut)
        return Stopped(displayName, "it took longer than " + ShownSeconds(seconds));
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        // SIGXCPU is the system's signal for a used-up processor time limit, so it gets the same
        // message as the deadline here.
        if (signal == SIGXCPU)
            return Stopped(displayName, "it took longer than " + ShownSeconds(seconds));
        // SIGXFSZ means a write went past the file size limit. The shift turns bytes into MiB:
        // 6442450944 is shown as 6144.
        if (signal == SIGXFSZ)
            return Stopped(displayName, "its result went over its memory limit of "
                                            + std::to_string(memory >> 20) + " MiB");
        // Not a stop made by AwaitReader: those return above as cancelled or timed out.
        if (signal == SIGKILL)
            return Stopped(displayName, "it was killed (signal 9), perhaps for want of memory");
        return Stopped(displayName, "it crashed (signal " + std::to_string(signal) + ")");
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == kOutOfMemoryExit)
        return Stopped(displayName, "it ran out of memory (its limit is "
                                        + std::to_string(memory >> 20) + " MiB)");
    // 127 is the status POSIX gives a spawned child whose program could not be executed, when
    // posix_spawn itself did not report it.
    if (code == 127)
        return Stopped(displayName, "the raster reader " + program + " could not be started");
    if (code != 0)
        return Stopped(displayName, "it ended with exit status " + std::to_string(code));
    // A status of 0 without a ready byte seen is still looked into: the reader can write the byte
    // and end between AwaitReader's read and its waitpid.
    std::optional<RasterReadResult> read = ReadRasterResult(memoryFile.get());
    if (!read)
        return Stopped(displayName, "it gave back no whole result");
    return std::move(*read);
}

// Returns an empty string once the reader has reported ready, else the reason it failed. The
// answer itself goes to `answerFd`, which stays the caller's, as does `requestFd`; only copies are
// used and closed here.
std::string RunReaderJob(const std::string& program, const std::string& mode, int requestFd,
                         int answerFd, const std::function<void(int)>& feed)
{
    const RasterReaderLimits limit = CurrentRasterReaderLimits();
    const int seconds = limit.seconds > 0 ? limit.seconds : 1;
    const std::uint64_t memory = limit.memoryBytes > 0 ? limit.memoryBytes : DefaultMemoryBytes();
    // Above the standard descriptors and the ones they are moved to, so each move is a copy.
    const Fd answer(::fcntl(answerFd, F_DUPFD_CLOEXEC, 10));
    const Fd request(::fcntl(requestFd, F_DUPFD_CLOEXEC, 10));
    int readyPipe[2];
    if (answer.get() < 0 || request.get() < 0 || ::pipe2(readyPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return "no pipe could be made for it";
    const Fd readyRead(readyPipe[0]);
    const Fd readyWrite(::fcntl(readyPipe[1], F_DUPFD_CLOEXEC, 10));
    ::close(readyPipe[1]);
    if (readyWrite.get() < 0)
        return "no pipe could be made for it";
    // The stream `feed` writes to; a local socket, so that a write to a reader
    // gone fails (MSG_NOSIGNAL) where a pipe's would end the program.
    int stream[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stream) != 0)
        return "no stream could be made for it";
    const Fd ours(stream[0]);
    // Optional so that it can be closed before the function ends, right after the spawn.
    std::optional<Fd> theirs(std::in_place, ::fcntl(stream[1], F_DUPFD_CLOEXEC, 10));
    ::close(stream[1]);
    if (theirs->get() < 0)
        return "no stream could be made for it";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The reader finds the answer on 3, the ready pipe on 4, the request on 5 and the stream on 6.
    // In Launch 5 is the arguments' socket instead.
    posix_spawn_file_actions_adddup2(&actions, answer.get(), 3);
    posix_spawn_file_actions_adddup2(&actions, readyWrite.get(), 4);
    posix_spawn_file_actions_adddup2(&actions, request.get(), 5);
    posix_spawn_file_actions_adddup2(&actions, theirs->get(), 6);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!kReaderSpeaks)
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
    const std::string secondsText = std::to_string(seconds);
    const std::string memoryText = std::to_string(memory);
    const std::string parentText = std::to_string(::getpid());
    std::vector<char*> arguments;
    // Here the mode comes first, before the limits and this process's id. The pointers go to named
    // strings that outlive the spawn.
    for (const std::string* a : {&program, &mode, &secondsText, &memoryText, &parentText})
        arguments.push_back(const_cast<char*>(a->c_str()));
    arguments.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While this process held a copy of the reader's end, a write to a reader gone would not fail
    // but could block on a full buffer.
    theirs.reset();
    if (spawned != 0)
        return "the raster reader " + program + " could not be started";

    // The reader is waited for, and stopped at its deadline, beside the
    // feeding: a stop ends a write it no longer reads.
    int status = 0;
    // Written by the waiting thread and read here only after join, which orders the two without a
    // lock.
    Ending ending = Ending::Exited;
    std::optional<std::thread> waiter;
    try {
        waiter.emplace(
            [&] { ending = AwaitReader(pid, readyRead.get(), seconds, nullptr, status); });
    } catch (const std::system_error&) {
        ::kill(-pid, SIGKILL);
        // With no thread to keep the deadline the job is not fed at all: the reader is stopped and
        // reaped first.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return "no thread could wait for it";
    }
    // Runs on the calling thread and may block while the reader is busy. Shutting down the write
    // side afterwards tells the reader that the input is complete, which it could not know
    // otherwise.
    feed(ours.get());
    ::shutdown(ours.get(), SHUT_WR);
    waiter->join();
    if (ending == Ending::Ready) {
        ::kill(-pid, SIGKILL);
        // Reaped before returning, so the reader no longer writes to the answer when the caller
        // looks at it.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return {};
    }
    if (ending == Ending::TimedOut)
        return "it took longer than " + ShownSeconds(seconds);
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGXCPU)
            return "it took longer than " + ShownSeconds(seconds);
        if (signal == SIGXFSZ)
            return "its result went over its memory limit of " + std::to_string(memory >> 20)
                 + " MiB";
        if (signal == SIGKILL)
            return "it was killed (signal 9), perhaps for want of memory";
        return "it crashed (signal " + std::to_string(signal) + ")";
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == kOutOfMemoryExit)
        return "it ran out of memory (its limit is " + std::to_string(memory >> 20) + " MiB)";
    if (code == 127)
        return "the raster reader " + program + " could not be started";
    return "it ended with exit status " + std::to_string(code);
}

} // namespace tv

/*
 * Keeps one reader process running for a raster file and asks it for windows and value ranges over
 * a socket pair. Open starts the reader and takes its first reply, the file's description; after
 * that each request is one Send matched by one Receive. Replies carry no request number, so they
 * must be taken in the order asked, and at most one request, the prefetched window, is left
 * waiting. Once dead_ holds a reason the session is over and Send repeats that reason. No lock
 * guards this state, so calls on one session must not overlap.
 */
#include "map/raster_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "map/raster_process.h"

extern char** environ;

namespace tv {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// With the address sanitizer on, the reader keeps its standard error so that its reports can be
// seen; otherwise that goes to /dev/null.
constexpr bool kReaderSpeaks = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kReaderSpeaks = true;
#else
constexpr bool kReaderSpeaks = false;
#endif
#else
constexpr bool kReaderSpeaks = false;
#endif

constexpr int kOutOfMemoryExit = 3; // raster_reader/main.cpp
// Limits on the length a reply header may claim, checked before memory is set aside for it: 65536
// bytes for a message, 64 MiB for the file's description.
constexpr std::uint64_t kMostTextReply = std::uint64_t{1} << 16;
constexpr std::uint64_t kMostInfoReply = std::uint64_t{64} << 20;

std::int64_t NowMs()
{
    // The steady clock keeps deadlines right when the system time is changed.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::uint64_t DefaultMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 when it does not know; 4 GiB is then assumed, which makes the limit 6 GiB.
    const std::uint64_t physical = pages > 0 && pageSize > 0
                                     ? std::uint64_t(pages) * std::uint64_t(pageSize)
                                     : std::uint64_t{4} << 30;
    return physical + (std::uint64_t{2} << 30);
}

std::string ShownSeconds(int seconds)
{
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

} // namespace

// Returns null with the reason in `error` when any step fails. Each early return destroys the
// half-made session, which closes the channel and ends a reader already started. `notRaster`
// becomes true only when the reader itself says so.
std::unique_ptr<RasterSession> RasterSession::Open(const std::string& program,
                                                   const std::string& path,
                                                   std::string_view shownName, std::string* error,
                                                   int maxBands, bool* notRaster)
{
    if (notRaster)
        *notRaster = false;
    std::unique_ptr<RasterSession> s(new RasterSession);
    const RasterReaderLimits limit = CurrentRasterReaderLimits();
    s->seconds_ = limit.seconds > 0 ? limit.seconds : 1;
    s->memory_ = limit.memoryBytes > 0 ? limit.memoryBytes : DefaultMemoryBytes();
    s->program_ = program;
    s->shown_ = std::string(shownName);
    const auto fail = [&](const std::string& why) -> std::unique_ptr<RasterSession> {
        if (error)
            *error = why;
        return nullptr;
    };
    const std::string stopped = "GDAL stopped reading " + s->shown_ + ": ";

    // The channel is made here: the reader can make no socket of its own.
    int pair[2];
    // Close-on-exec keeps both ends out of other programs started meanwhile, which could otherwise
    // hold the channel open.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return fail(stopped + "no channel could be made for it");
    s->fd_ = pair[0];
    // Above the standard three, so that the move to 3 is always a copy.
    const int childEnd = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
    ::close(pair[1]);
    if (childEnd < 0)
        return fail(stopped + "no channel could be made for it");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made as descriptor 3 loses the close-on-exec flag and so reaches the reader, while
    // the original closes by itself.
    posix_spawn_file_actions_adddup2(&actions, childEnd, 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!kReaderSpeaks)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Blocked and ignored signals are inherited by a started program, so the reader is given an
    // empty mask and default handling.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Group 0 makes the reader the leader of a new process group numbered by its own pid, so
    // kill(-pid_) also reaches processes it starts in that group.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF
                                              | POSIX_SPAWN_SETPGROUP);
    const std::string mode = "--session";
    const std::string memoryText = std::to_string(s->memory_);
    const std::string parentText = std::to_string(::getpid());
    const std::string bandsText = std::to_string(std::max(maxBands, 1));
    std::vector<char*> arguments;
    // The reader takes these by position, so their order must match what it expects. The strings
    // must live until posix_spawn returns, as only their addresses are passed.
    const std::string* const given[] = {&program,   &mode, &memoryText, &parentText,
                                        &bandsText, &path, &s->shown_};
    for (const std::string* a : given)
        arguments.push_back(const_cast<char*>(a->c_str()));
    arguments.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(childEnd);
    // This side's copy of the reader's end is closed by now; if it stayed open, recv would not see
    // the channel end when the reader dies.
    if (spawned != 0)
        return fail(stopped + "the raster reader " + program + " could not be started");
    s->pid_ = pid;

    // The first reply tells of the file, or why it cannot be read.
    s->deadlineMs_ = NowMs() + std::int64_t(s->seconds_) * 1000;
    std::string text;
    session::ReplyHeader header;
    if (!s->ReadBytes(&header, sizeof header) || header.magic != session::kReplyMagic)
        return fail(s->EndOfReader());
    if (header.status != std::uint32_t(session::Status::Ok)) {
        // A refusal must be Bad or NotRaster with 1 to 65536 bytes of text. Anything else counts
        // as a broken reply, and the reader's words are not used.
        if ((header.status != std::uint32_t(session::Status::Bad)
             && header.status != std::uint32_t(session::Status::NotRaster))
            || header.bytes == 0 || header.bytes > kMostTextReply)
            return fail(stopped + "it gave back no whole result");
        text.resize(std::size_t(header.bytes));
        if (!s->ReadBytes(text.data(), text.size()))
            return fail(s->EndOfReader());
        if (text.find('\0') != std::string::npos)
            return fail(stopped + "it gave back no whole result");
        if (notRaster)
            *notRaster = header.status == std::uint32_t(session::Status::NotRaster);
        return fail(text);
    }
    if (header.bytes > kMostInfoReply)
        return fail(stopped + "it gave back no whole result");
    text.resize(std::size_t(header.bytes));
    if (!s->ReadBytes(text.data(), text.size()))
        return fail(s->EndOfReader());
    // Checked against the same band limit the reader was given; a description that does not parse
    // is treated like a broken reply.
    std::optional<Info> info = session::InfoOf(text, std::max(maxBands, 1));
    if (!info)
        return fail(stopped + "it gave back no whole result");
    s->info_ = std::move(*info);
    return s;
}

RasterSession::~RasterSession()
{
    if (fd_ >= 0)
        ::close(fd_);
    // pid_ is -1 once EndOfReader has collected the process, so that is not done twice. Otherwise
    // the group is killed and the reader waited for, so that no zombie stays behind.
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        ::kill(-pid_, SIGKILL);
    }
}

// Returns false so that callers can store the reason and leave in one statement.
bool RasterSession::Fail(const std::string& why, std::string* error)
{
    if (error)
        *error = why;
    return false;
}

// Reads exactly `size` bytes before the request's deadline; false when the
// reader ends, goes quiet past it, or the channel fails.
bool RasterSession::ReadBytes(void* data, std::size_t size)
{
    char* at = static_cast<char*>(data);
    while (size > 0) {
        // Worked out anew each round, so a reader that sends a few bytes at a time cannot stretch
        // the deadline.
        const std::int64_t left = deadlineMs_ - NowMs();
        if (left <= 0) {
            // Tells EndOfReader that the silence was a timeout, not the reader's end.
            timedOut_ = true;
            return false;
        }
        pollfd wait{fd_, POLLIN, 0};
        // Waiting at most a second at a time keeps the value within an int; with 300 seconds left
        // it polls for 1000 ms and looks at the clock again.
        const int ready = ::poll(&wait, 1, int(std::min<std::int64_t>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        const ssize_t n = ::recv(fd_, at, size, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Zero means the other end has closed, so the missing bytes will not come.
        if (n <= 0)
            return false;
        at += n;
        size -= std::size_t(n);
    }
    return true;
}

// The reader can no longer be asked: stopped (when it took too long) or
// ended; why, in the words of a whole read.
std::string RasterSession::EndOfReader()
{
    const std::string stopped = "GDAL stopped reading " + shown_ + ": ";
    // The first reason found is kept, and the process is not waited for again.
    if (!dead_.empty())
        return dead_;
    int status = 0;
    if (timedOut_) {
        ::kill(-pid_, SIGKILL);
        dead_ = stopped + "it took longer than " + ShownSeconds(seconds_);
    }
    // A reader that closed the channel but stays is given a second to end.
    const std::int64_t until = NowMs() + 1000;
    pid_t done = 0;
    // With WNOHANG, waitpid gives 0 while the reader still runs. The loop ends when it has been
    // collected or, after a second, been killed.
    while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 || (done < 0 && errno == EINTR)) {
        if (NowMs() >= until) {
            ::kill(-pid_, SIGKILL);
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        ::usleep(2000);
    }
    ::kill(-pid_, SIGKILL);
    // Once collected, the number may be given to another process, so the destructor must not use
    // it.
    pid_ = -1;
    // After a timeout the exit status only shows the kill sent above, so the reason already set
    // stands.
    if (!dead_.empty())
        return dead_;
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        // SIGXCPU comes from a processor-time limit and is told in the same words as the
        // wall-clock one.
        if (signal == SIGXCPU)
            dead_ = stopped + "it took longer than " + ShownSeconds(seconds_);
        else if (signal == SIGXFSZ)
            dead_ = stopped + "its result went over its memory limit of "
                  + std::to_string(memory_ >> 20) + " MiB";
        else if (signal == SIGKILL)
            dead_ = stopped + "it was killed (signal 9), perhaps for want of memory";
        else
            dead_ = stopped + "it crashed (signal " + std::to_string(signal) + ")";
        return dead_;
    }
    // The shift by 20 below turns bytes into MiB: 6 GiB is shown as 6144. Exit status 127 is the
    // usual sign that the program could not be executed.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == kOutOfMemoryExit)
        dead_ = stopped + "it ran out of memory (its limit is " + std::to_string(memory_ >> 20)
              + " MiB)";
    else if (code == 127)
        dead_ = stopped + "the raster reader " + program_ + " could not be started";
    else if (code != 0)
        dead_ = stopped + "it ended with exit status " + std::to_string(code);
    else
        dead_ = stopped + "it gave back no whole result";
    return dead_;
}

bool RasterSession::Send(const session::Request& request, std::string* error)
{
    if (!dead_.empty())
        return Fail(dead_, error);
    const char* at = reinterpret_cast<const char*>(&request);
    std::size_t size = sizeof request;
    while (size > 0) {
        // send may take only part of the request, hence the loop. MSG_NOSIGNAL turns a closed
        // channel into an error instead of a SIGPIPE that could end this program.
        const ssize_t n = ::send(fd_, at, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Fail(EndOfReader(), error);
        at += n;
        size -= std::size_t(n);
    }
    // The time allowed starts when the request has gone out and covers the whole reply, header and
    // data together.
    deadlineMs_ = NowMs() + std::int64_t(seconds_) * 1000;
    return true;
}

// Takes one reply. An Ok reply must hold exactly `expected` bytes, which go straight into `into`.
// A Bad reply carries a message about this request alone and leaves the session usable, while a
// malformed one ends it.
bool RasterSession::Receive(std::uint64_t expected, void* into, std::string*, std::string* error)
{
    const std::string stopped = "GDAL stopped reading " + shown_ + ": ";
    session::ReplyHeader header;
    if (!ReadBytes(&header, sizeof header))
        return Fail(EndOfReader(), error);
    const auto broken = [&] {
        // A reply out of step leaves the channel unusable.
        dead_ = stopped + "it gave back no whole result";
        ::kill(-pid_, SIGKILL);
        return Fail(dead_, error);
    };
    if (header.magic != session::kReplyMagic)
        return broken();
    if (header.status == std::uint32_t(session::Status::Ok)) {
        if (header.bytes != expected)
            return broken();
        if (!ReadBytes(into, std::size_t(expected)))
            return Fail(EndOfReader(), error);
        return true;
    }
    if (header.status != std::uint32_t(session::Status::Bad) || header.bytes == 0
        || header.bytes > kMostTextReply)
        return broken();
    std::string text(std::size_t(header.bytes), '\0');
    if (!ReadBytes(text.data(), text.size()))
        return Fail(EndOfReader(), error);
    if (text.find('\0') != std::string::npos)
        return broken();
    return Fail(text, error);
}

namespace {

session::Request WindowRequest(int band, int col0, int row0, int cols, int rows, int outCols,
                               int outRows)
{
    session::Request q;
    q.ask = std::uint32_t(session::Ask::Window);
    q.band = band;
    q.col0 = col0;
    q.row0 = row0;
    q.cols = cols;
    q.rows = rows;
    q.outCols = outCols;
    q.outRows = outRows;
    return q;
}

bool Same(const session::Request& a, const session::Request& b)
{
    // Compares the raw bytes, so two requests match only when every field is equal.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// Sends the request and returns without waiting for the reply; ReadWindow with the same arguments
// collects it later. Asking again for the window already on its way sends nothing.
bool RasterSession::Prefetch(int band, int col0, int row0, int cols, int rows, int outCols,
                             int outRows, std::string* error)
{
    const session::Request q = WindowRequest(band, col0, row0, cols, rows, outCols, outRows);
    if (pending_) {
        if (Same(q, prefetched_))
            return true;
        // The window asked before is taken and dropped.
        std::vector<float> dropped(std::size_t(prefetched_.outCols)
                                   * std::size_t(prefetched_.outRows));
        // Cleared before the reply is read, so that a failure does not leave a later call waiting
        // for it again. A refusal of the dropped window does not matter; only a dead session stops
        // the new request.
        pending_ = false;
        std::string ignored;
        if (!Receive(dropped.size() * sizeof(float), dropped.data(), nullptr, &ignored)
            && !dead_.empty())
            return Fail(dead_, error);
    }
    if (!Send(q, error))
        return false;
    pending_ = true;
    prefetched_ = q;
    return true;
}

bool RasterSession::ReadWindow(int band, int col0, int row0, int cols, int rows, int outCols,
                               int outRows, float* out, std::string* error)
{
    const session::Request q = WindowRequest(band, col0, row0, cols, rows, outCols, outRows);
    // Asked of the reader as given: it says what is wrong with a window. The
    // sizes are checked here too, for the bytes the reply must hold.
    if (outCols < 1 || outRows < 1 || outCols > cols || outRows > rows)
        return Fail(shown_ + ": a window of an unreadable size", error);
    // Without a matching prefetch the window is asked for now, and Prefetch first clears away
    // another one still on its way.
    if (!pending_ || !Same(q, prefetched_)) {
        if (!Prefetch(band, col0, row0, cols, rows, outCols, outRows, error))
            return false;
    }
    pending_ = false;
    // The exact size expected back: 256 by 128 cells are 32768 floats, or 131072 bytes.
    const std::size_t cells = std::size_t(outCols) * std::size_t(outRows);
    if (!Receive(cells * sizeof(float), out, nullptr, error))
        return false;
    // A valid reader gives only finite values and NaN; anything else is a hole.
    for (std::size_t i = 0; i < cells; ++i)
        if (!std::isfinite(out[i]))
            out[i] = std::numeric_limits<float>::quiet_NaN();
    return true;
}

bool RasterSession::Ranges(std::vector<float>* minimum, std::vector<float>* maximum,
                           std::string* error)
{
    // A window still on its way would arrive ahead of the ranges, so its reply is read and dropped
    // first.
    if (pending_) {
        std::vector<float> dropped(std::size_t(prefetched_.outCols)
                                   * std::size_t(prefetched_.outRows));
        pending_ = false;
        std::string ignored;
        if (!Receive(dropped.size() * sizeof(float), dropped.data(), nullptr, &ignored)
            && !dead_.empty())
            return Fail(dead_, error);
    }
    session::Request q;
    q.ask = std::uint32_t(session::Ask::Ranges);
    if (!Send(q, error))
        return false;
    // Two floats a band, minimum then maximum: band 2 is at positions 2 and 3. The results count
    // bands from 1, with slot 0 left at zero.
    std::vector<float> pairs(std::size_t(info_.bands) * 2);
    if (!Receive(pairs.size() * sizeof(float), pairs.data(), nullptr, error))
        return false;
    std::vector<float> lo(std::size_t(info_.bands) + 1, 0.0f), hi(lo);
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (int b = 1; b <= info_.bands; ++b) {
        const float a = pairs[std::size_t(2 * (b - 1))], z = pairs[std::size_t(2 * (b - 1) + 1)];
        // Plus infinity as minimum with minus infinity as maximum marks a band without valid
        // values and is passed on unchanged. Any other pair must be finite and in order; NaN fails
        // this test too.
        const bool none = a == inf && z == -inf;
        if (!none && !(std::isfinite(a) && std::isfinite(z) && a <= z)) {
            dead_ = "GDAL stopped reading " + shown_ + ": it gave back no whole result";
            ::kill(-pid_, SIGKILL);
            return Fail(dead_, error);
        }
        lo[std::size_t(b)] = a;
        hi[std::size_t(b)] = z;
    }
    // Written only after every pair has passed, so a failure leaves the caller's vectors
    // untouched. Either pointer may be null.
    if (minimum)
        *minimum = std::move(lo);
    if (maximum)
        *maximum = std::move(hi);
    return true;
}

} // namespace tv

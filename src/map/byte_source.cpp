/*
 * Hands out input bytes from memory or from a descriptor, and turns read errors, cancellation and
 * file changes into ParseError. A regular file is read with pread, either in sequence from offset_
 * or through ReadAt, which leaves offset_ alone; anything else is polled and read in order. ReadAt
 * only records an error, so Check has to follow before its bytes are relied on, and Skip then
 * moves the sequential position past them.
 */
#include "map/byte_source.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tv {
namespace {

// How long a stream is waited for between two looks at the cancel flag.
constexpr int kCancelLookMs = 50;

[[noreturn]] void CannotRead(int error)
{
    throw ParseError{0, std::string("the file cannot be read: ") + std::strerror(error)};
}

} // namespace

std::size_t TextSource::Read(char* to, std::size_t n)
{
    n = std::min(n, text_.size());
    if (pieceBytes_)
        n = std::min(n, pieceBytes_);
    // The line feed counts as part of the piece: "ab\ncd" with n = 4 gives "ab\n", then "cd". With
    // pieceBytes_ = 2 it gives "ab", "\n", "cd".
    if (stream_)
        if (const void* lf = std::memchr(text_.data(), '\n', n))
            n = static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data()) + 1;
    std::memcpy(to, text_.data(), n);
    text_.remove_prefix(n);
    return n;
}

FileSource::FileSource(int fd, const std::string& path, const struct stat& opened,
                       const std::atomic<bool>* cancel)
    : fd_(fd), path_(path), opened_(opened), regular_(S_ISREG(opened.st_mode)), cancel_(cancel)
{
}

std::size_t FileSource::Read(char* to, std::size_t n)
{
    if (!regular_)
        return ReadStream(to, n);
    CheckCancelled();
    ssize_t got = 0;
    do
        got = ::pread(fd_, to, n, static_cast<off_t>(offset_));
    while (got < 0 && errno == EINTR);
    if (got < 0)
        CannotRead(errno);
    offset_ += static_cast<std::uint64_t>(got);
    // Checked after the read, so a change made before or during it throws instead of handing the
    // bytes on; the empty read at the end is checked too.
    CheckUnchanged();
    return static_cast<std::size_t>(got);
}

// A FIFO without a writer yet reports nothing to poll (no hang-up before a
// writer has come and gone), so the wait lasts until one writes or leaves,
// as a blocking read would, but never past Cancel.
std::size_t FileSource::ReadStream(char* to, std::size_t n)
{
    for (;;) {
        CheckCancelled();
        pollfd wait{fd_, POLLIN, 0};
        const int ready = ::poll(&wait, 1, kCancelLookMs);
        if (ready < 0 && errno != EINTR)
            CannotRead(errno);
        // A timeout or a signal leads back to the cancel check.
        if (ready <= 0)
            continue;
        const ssize_t got = ::read(fd_, to, n);
        if (got >= 0) {
            offset_ += static_cast<std::uint64_t>(got);
            return static_cast<std::size_t>(got);
        }
        // Readiness is no promise of bytes: a descriptor that would block after all is waited for
        // again.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            CannotRead(errno);
    }
}

void FileSource::CheckCancelled() const
{
    if (cancel_ != nullptr && cancel_->load())
        throw ParseError{0, "the read was cancelled"};
}

// Repeats short reads until n bytes or the end: with 60 bytes left and n = 100, one pread gives
// 60, the next 0, and 60 is returned. A count below n can also mean an error, which only Check
// tells apart.
std::size_t FileSource::ReadAt(char* to, std::size_t n, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, to + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error_.store(errno);
            break;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void FileSource::Check()
{
    CheckCancelled();
    // Taking the error also clears it, so it is thrown once.
    if (const int error = error_.exchange(0))
        CannotRead(error);
    CheckUnchanged();
}

void FileSource::CheckUnchanged() const
{
    struct stat now {};
    if (::fstat(fd_, &now) != 0)
        CannotRead(errno);
    if (now.st_size < opened_.st_size)
        throw ParseError{0, "the file became shorter while it was read"};
    if (now.st_size != opened_.st_size || now.st_mtim.tv_sec != opened_.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != opened_.st_mtim.tv_nsec)
        throw ParseError{0, "the file changed while it was read"};
    // A file renamed over the path leaves the open descriptor on the old inode, where fstat sees
    // no new size, so the name is looked up as well. A name that is gone is accepted, since the
    // descriptor still reads the old file.
    struct stat named {};
    if (::stat(path_.c_str(), &named) == 0 &&
        (named.st_ino != opened_.st_ino || named.st_dev != opened_.st_dev))
        throw ParseError{0, "the file was replaced while it was read"};
}

} // namespace tv

/*
 * Hands out input in blocks, from memory or an open descriptor, and throws ParseError when a file
 * fails or changes. Read moves through the input in order, while ReadAt may run on several threads
 * and only records a failure. After such a batch the caller calls Check, which throws for it, then
 * Skip, so that the next Read starts beyond those bytes.
 */
#include "map/byte_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tv {
namespace {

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
    // The limits apply first, so the line feed is sought only among bytes that may be given;
    // "ab\ncd" yields 3 bytes, then 2.
    if (stream_)
        if (const void* lf = std::memchr(text_.data(), '\n', n))
            n = static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data()) + 1;
    std::memcpy(to, text_.data(), n);
    text_.remove_prefix(n);
    return n;
}

// The path is kept by reference, so the caller's string must outlive this object.
FileSource::FileSource(int fd, const std::string& path, const struct stat& opened)
    : fd_(fd), path_(path), opened_(opened), regular_(S_ISREG(opened.st_mode))
{
}

std::size_t FileSource::Read(char* to, std::size_t n)
{
    ssize_t got = 0;
    do
        got = regular_ ? ::pread(fd_, to, n, static_cast<off_t>(offset_)) : ::read(fd_, to, n);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        CannotRead(errno);
    offset_ += static_cast<std::uint64_t>(got);
    if (regular_)
        CheckUnchanged();
    return static_cast<std::size_t>(got);
}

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
    // A file renamed over the path leaves the descriptor on the old one, so the path's own inode
    // and device are compared; a path that stat fails on passes.
    struct stat named {};
    if (::stat(path_.c_str(), &named) == 0 &&
        (named.st_ino != opened_.st_ino || named.st_dev != opened_.st_dev))
        throw ParseError{0, "the file was replaced while it was read"};
}

} // namespace tv

#pragma once
// Where the bytes of a map data file come from: text in memory handed out in
// blocks, or a file, which is watched while it is read.

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

// Thrown inside the reader only and turned into a Malformed result; line 0
// stands for a fault of the whole file (memory, a read error).
struct ParseError {
    std::uint64_t line;
    std::string what;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `n` bytes into `to`; 0 at the end. Throws ParseError when the
    // input cannot be read or has changed under the reader.
    virtual std::size_t Read(char* to, std::size_t n) = 0;

    // A stream (a FIFO, a device) may wait for bytes; it is never read ahead.
    virtual bool IsStream() const { return false; }

    // A source that can also be read at given offsets, from several threads
    // at once: ReadAt fills `to` but for the end of the input, Check then
    // throws as Read would, and Skip moves Read on past what ReadAt gave.
    virtual bool ReadsAtOffsets() const { return false; }
    virtual std::size_t ReadAt(char*, std::size_t, std::uint64_t) { return 0; }
    virtual void Check() {}
    virtual void Skip(std::uint64_t) {}
};

// Text in memory handed out as a file would be, or as a stream that gives
// at most one line, and at most `pieceBytes` (0: any number), a read, as a
// pipe written a line at a time does.
class TextSource final : public ByteSource {
public:
    explicit TextSource(std::string_view text, bool stream = false, std::size_t pieceBytes = 0)
        : text_(text), stream_(stream), pieceBytes_(pieceBytes)
    {
    }
    std::size_t Read(char* to, std::size_t n) override;
    bool IsStream() const override { return stream_; }

private:
    std::string_view text_;
    bool stream_;
    std::size_t pieceBytes_;
};

// A regular file is watched while it is read: a file that shrinks, grows or
// is replaced would give a model of no file at all, so the read ends instead.
// Anything else is read as a stream of unknown length, from a descriptor
// opened with O_NONBLOCK: it is waited for a short while at a time, so that
// a FIFO nobody writes, or whose writer stalls, never holds the reader once
// `cancel` turns true. A cancelled read throws as a read error does.
class FileSource final : public ByteSource {
public:
    FileSource(int fd, const std::string& path, const struct stat& opened,
               const std::atomic<bool>* cancel = nullptr);

    std::size_t Read(char* to, std::size_t n) override;
    bool IsStream() const override { return !regular_; }
    bool ReadsAtOffsets() const override { return regular_; }
    std::size_t ReadAt(char* to, std::size_t n, std::uint64_t offset) override;
    void Check() override;
    void Skip(std::uint64_t n) override { offset_ += n; }

private:
    void CheckUnchanged() const;
    void CheckCancelled() const;
    std::size_t ReadStream(char* to, std::size_t n);

    int fd_;
    const std::string& path_;
    struct stat opened_;
    bool regular_;
    const std::atomic<bool>* cancel_;
    std::uint64_t offset_ = 0;
    std::atomic<int> error_{0};
};

} // namespace tv

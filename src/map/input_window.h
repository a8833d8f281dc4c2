#pragma once
// The bytes of a map data file that the reader holds at one time: a block
// of it, read from a ByteSource, or the whole text when it is in memory.
// It also counts lines, so a message can name the line of a byte it holds.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "map/byte_source.h"
#include "map/worker_pool.h"

namespace tv {

struct WindowLimits {
    std::size_t windowBytes;  // the first window: the most read at a time until a token needs more
    std::uint64_t maxBytes;   // most bytes read in all
    std::function<void(std::uint64_t)> betweenBlocks;   // test hook, with the bytes read so far
};

// "the file is longer than 16 GiB, the most a data file may hold"
std::string TooLong(std::uint64_t maxBytes);

class InputWindow {
public:
    // The whole text at once: nothing more ever comes.
    explicit InputWindow(std::string_view text);
    // A source read a block at a time; `sizeHint` is its size when known, else 0.
    InputWindow(ByteSource& source, std::uint64_t sizeHint, const WindowLimits& limits);

    // [p, end) are the bytes held and not yet read; the parser moves p.
    const char* p = nullptr;
    const char* end = nullptr;
    bool AtEnd() const { return eof_; }   // nothing comes after `end`

    // Moves the unread bytes to the front and reads more behind them. When
    // `needed`, the window grows for a token longer than it, and input
    // beyond maxBytes throws ParseError; else a full window or a stream,
    // which might wait for bytes nobody needs, is left as it is. False when
    // nothing more came. Pointers into the window other than p are then stale.
    bool Refill(bool needed = true);
    std::uint64_t Refills() const { return refills_; }

    // Bytes of the input from p on, as far as known; 0 when unknown.
    std::uint64_t BytesAhead() const;

    // The 1-based line holding `at`, which must lie in the window. Counting
    // goes on from the last answer, so asking in file order costs one pass.
    std::uint64_t LineAt(const char* at);
    // [from, to) is read and holds `lineFeeds` line feeds: no need to count.
    void Counted(const char* from, const char* to, std::uint64_t lineFeeds);

    // A token whose line may be asked for after the window has moved on.
    void Mark(const char* at) { mark_ = at; }
    void Unmark() { mark_ = nullptr; }
    std::uint64_t MarkLine() { return mark_ ? LineAt(mark_) : markLine_; }

    // Threads for reading large blocks of a file; none before this is called.
    void UseThreads(WorkerPool* pool) { pool_ = pool; }

private:
    std::size_t ReadInPieces(char* fill, std::size_t room);

    ByteSource* source_ = nullptr;
    std::uint64_t sizeHint_ = 0;
    WindowLimits limits_{};
    WorkerPool* pool_ = nullptr;

    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    bool eof_ = false;             // nothing more after end
    bool overLimit_ = false;       // more exists, but beyond maxBytes
    std::uint64_t bytesRead_ = 0;  // from the source, in all
    std::uint64_t refills_ = 0;

    const char* lineAt_ = nullptr;   // LineAt's last answer
    std::uint64_t linesBefore_ = 0;  // line feeds before lineAt_
    const char* mark_ = nullptr;
    std::uint64_t markLine_ = 0;     // the mark's line, once the window has moved past it
};

} // namespace tv

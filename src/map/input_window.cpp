#include "map/input_window.h"

#include "map/map_model.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace tv {
namespace {

std::uint64_t CountLineFeeds(const char* p, const char* end)
{
    std::uint64_t n = 0;
#ifdef __SSE2__
    // Each byte lane counts its matches (a match compares as -1) for up to
    // 255 rounds; then the lanes are summed.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        __m128i lanes = zero;
        for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, lf));
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        n += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; p != end; ++p)
        n += *p == '\n';
    return n;
}

std::string ByteCount(std::uint64_t bytes)
{
    const struct {
        int shift;
        const char* unit;
    } units[] = {{30, " GiB"}, {20, " MiB"}, {10, " KiB"}};
    for (const auto& u : units)
        if (bytes >= (std::uint64_t{1} << u.shift) && bytes % (std::uint64_t{1} << u.shift) == 0)
            return std::to_string(bytes >> u.shift) + u.unit;
    return std::to_string(bytes) + " bytes";
}


} // namespace

std::string TooLong(std::uint64_t maxBytes)
{
    return "the file is longer than " + ByteCount(maxBytes) + ", the most a data file may hold";
}

InputWindow::InputWindow(std::string_view text)
    : p(text.data()), end(text.data() + text.size()), sizeHint_(text.size()), eof_(true), lineAt_(text.data())
{
}

InputWindow::InputWindow(ByteSource& source, std::uint64_t sizeHint, const WindowLimits& limits)
    : source_(&source), sizeHint_(sizeHint), limits_(limits)
{
}

std::uint64_t InputWindow::LineAt(const char* at)
{
    if (at >= lineAt_)
        linesBefore_ += CountLineFeeds(lineAt_, at);
    else
        linesBefore_ -= CountLineFeeds(at, lineAt_);
    lineAt_ = at;
    return linesBefore_ + 1;
}

void InputWindow::Counted(const char* from, const char* to, std::uint64_t lineFeeds)
{
    LineAt(from);
    lineAt_ = to;
    linesBefore_ += lineFeeds;
}

bool InputWindow::Refill(bool needed)
{
    if (!source_ || eof_)
        return false;
    if (overLimit_) {
        if (needed)
            throw ParseError{0, TooLong(limits_.maxBytes)};
        return false;
    }
    const std::size_t kept = static_cast<std::size_t>(end - p);
    // Reading ahead could wait on a stream for bytes the parse never needs.
    if (!needed && (source_->IsStream() || (buffer_ && kept == capacity_)))
        return false;

    if (mark_) {
        markLine_ = LineAt(mark_);
        mark_ = nullptr;
    }
    LineAt(p);
    if (!buffer_ || kept == capacity_) {
        // The first window holds a block, or the whole of a smaller file and
        // one byte to see its end; a stream's is grown as its lines need.
        constexpr std::size_t kFirstStreamWindow = std::size_t{1} << 20;
        const std::size_t first =
            sizeHint_ ? static_cast<std::size_t>(std::min<std::uint64_t>(limits_.windowBytes, sizeHint_ + 1))
                      : std::min(limits_.windowBytes, kFirstStreamWindow);
        const std::size_t grown = buffer_ ? capacity_ * 2 : std::max<std::size_t>(first, 1);
        std::unique_ptr<char[]> bigger;
        try {
            bigger = std::make_unique_for_overwrite<char[]>(grown);
            AdviseHugePages(bigger.get(), grown);
        } catch (const std::bad_alloc&) {
            throw ParseError{0, "the file is too large to read into memory"};
        }
        if (kept)
            std::memcpy(bigger.get(), p, kept);
        buffer_ = std::move(bigger);
        capacity_ = grown;
    } else if (kept) {
        std::memmove(buffer_.get(), p, kept);
    }
    char* const start = buffer_.get();
    char* fill = start + kept;
    p = lineAt_ = start;
    ++refills_;

    bool more = false;
    // A large block of a regular file: every thread copies a piece of it.
    if (pool_ && source_->ReadsAtOffsets() && !limits_.betweenBlocks) {
        const std::size_t got = ReadInPieces(fill, static_cast<std::size_t>(start + capacity_ - fill));
        more = got > 0;
        fill += got;
    }
    while (fill != start + capacity_ && !overLimit_ && !eof_) {
        if (bytesRead_ > 0 && limits_.betweenBlocks)
            limits_.betweenBlocks(bytesRead_);
        // One byte beyond the limit tells whether the input goes on past it.
        const std::uint64_t allowed = limits_.maxBytes - std::min(bytesRead_, limits_.maxBytes) + 1;
        const std::size_t room =
            static_cast<std::size_t>(std::min<std::uint64_t>(start + capacity_ - fill, allowed));
        const std::size_t got = source_->Read(fill, room);
        if (got == 0) {
            eof_ = true;
            break;
        }
        more = true;
        fill += got;
        bytesRead_ += got;
        if (bytesRead_ > limits_.maxBytes) {
            fill -= bytesRead_ - limits_.maxBytes;
            overLimit_ = true;
            break;
        }
        // A stream the parser waits on is parsed as it comes: one that
        // stays open after its last cell line must not hold the reading.
        if (needed && source_->IsStream())
            break;
    }
    end = fill;
    if (!more && overLimit_ && needed)
        throw ParseError{0, TooLong(limits_.maxBytes)};
    return more;
}

std::size_t InputWindow::ReadInPieces(char* fill, std::size_t room)
{
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    // One byte beyond the limit tells whether the input goes on past it.
    room = static_cast<std::size_t>(
        std::min<std::uint64_t>(room, limits_.maxBytes - std::min(bytesRead_, limits_.maxBytes) + 1));
    if (room < 4 * kPiece)
        return 0;
    const std::size_t pieces = (room + kPiece - 1) / kPiece;
    std::vector<std::size_t> got(pieces);
    pool_->Run(pieces, [&](std::size_t i) {
        const std::size_t n = std::min(kPiece, room - i * kPiece);
        got[i] = source_->ReadAt(fill + i * kPiece, n, bytesRead_ + i * kPiece);
    });
    source_->Check();
    std::size_t total = 0;
    for (std::size_t i = 0; i < pieces; ++i) {
        total += got[i];
        if (got[i] < std::min(kPiece, room - i * kPiece))
            break;   // the end of the file: nothing after it counts
    }
    source_->Skip(total);
    bytesRead_ += total;
    if (bytesRead_ > limits_.maxBytes) {
        total -= static_cast<std::size_t>(bytesRead_ - limits_.maxBytes);
        bytesRead_ = limits_.maxBytes;
        overLimit_ = true;
    }
    return total;
}

std::uint64_t InputWindow::BytesAhead() const
{
    const std::uint64_t inWindow = static_cast<std::uint64_t>(end - p);
    if (!source_)
        return inWindow;
    const std::uint64_t consumed = bytesRead_ - inWindow;
    return sizeHint_ > consumed ? sizeHint_ - consumed : 0;
}

} // namespace tv

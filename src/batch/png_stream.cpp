#include "batch/png_stream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include <sys/mman.h>
#include <zlib.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "map/map_picture.h"
#include "map/worker_pool.h"

namespace tv {

namespace {

// The rows a piece deflates: small enough that a picture of a megapixel
// gives every core a piece, large enough that the fresh start of each
// piece's dictionary costs little (under 0.1% of a megapixel's file).
constexpr std::size_t kPieceBytes = std::size_t{128} << 10;
// How a piece is deflated: zlib's level and strategy, and the search
// settings put in their place (deflateTune; none where good is 0).
struct Way {
    int level, strategy;
    int good, lazy, nice, chain;
};
// Greedy matching (level 1) searching a little further than the level does:
// up to 8 earlier places for a match, content with 128 bytes, and every
// string of a match up to 32 bytes long put in the dictionary. On smooth
// fields and on noise of few colours that is 5% smaller than the lazy
// matching below and faster, most of all on the long matches of smooth rows,
// which lazy matching walks string by string.
constexpr Way kMatches{1, Z_DEFAULT_STRATEGY, 4, 32, 128, 8};
// Lazy matching (level 4) that takes short matches for no more than their
// bytes (Z_FILTERED), with shorter searches than the level's own: on cells
// of scattered colours a tenth smaller than greedy matching, whose short
// matches cost more than the bytes they stand for.
constexpr Way kFiltered{4, Z_FILTERED, 4, 4, 8, 2};
// A piece's first 8 KiB of filtered rows are deflated both ways, and the
// piece goes the way that gave fewer bytes (Deflate).
constexpr std::size_t kSampleBytes = std::size_t{8} << 10;
// A small picture (or frame) is deflated in a millisecond or two whatever
// the level: at the best, a third smaller.
constexpr std::size_t kSmallFrameBytes = std::size_t{64} << 10;
constexpr Way kSmallFrame{9, Z_DEFAULT_STRATEGY, 0, 0, 0, 0};

// The zlib level a frame's pieces are deflated at, by the bytes of its
// filtered rows: the best for a small one, else each piece's choice.
int FrameLevel(int width, int height)
{
    const std::size_t bytes =
        std::size_t(std::max(height, 0)) * (std::size_t(std::max(width, 0)) * 3 + 1);
    return bytes <= kSmallFrameBytes ? kSmallFrame.level : kMatches.level;
}
// Each row gets the one of None, Sub and Up of least absolute sum (FilterRow):
// Average and Paeth cost the most and, on these pictures, gain nothing.

void PutBigEndian(unsigned char* at, std::uint32_t value)
{
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

void RgbOfRow(const QRgb* in, int width, unsigned char* out)
{
    int x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four pixels a step as three words: a pixel's bytes reversed and
        // shifted down are its red, green and blue in memory order.
        for (; x + 4 <= width; x += 4) {
            const std::uint32_t p0 = __builtin_bswap32(in[x]) >> 8;
            const std::uint32_t p1 = __builtin_bswap32(in[x + 1]) >> 8;
            const std::uint32_t p2 = __builtin_bswap32(in[x + 2]) >> 8;
            const std::uint32_t p3 = __builtin_bswap32(in[x + 3]) >> 8;
            const std::uint32_t words[3] = {p0 | p1 << 24, p1 >> 8 | p2 << 16, p2 >> 16 | p3 << 8};
            std::memcpy(out, words, sizeof words);
            out += 12;
        }
    }
    for (; x < width; ++x) {
        const QRgb rgb = in[x];
        out[0] = static_cast<unsigned char>(rgb >> 16);
        out[1] = static_cast<unsigned char>(rgb >> 8);
        out[2] = static_cast<unsigned char>(rgb);
        out += 3;
    }
}

// How far a filtered byte is from zero, either way round.
inline unsigned Distance(unsigned char byte)
{
    return byte < 128 ? byte : 256u - byte;
}

#ifdef __SSE2__
// Distance of 16 bytes at once: the smaller of b and -b, unsigned.
inline __m128i Distances(__m128i bytes)
{
    return _mm_min_epu8(bytes, _mm_sub_epi8(_mm_setzero_si128(), bytes));
}

inline __m128i Load(const unsigned char* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

inline std::uint64_t Lanes(__m128i sums)
{
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums))
         + static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}
#endif

// One row filtered into out[0] (the filter type) and out[1..n]: the one of
// None, Sub and Up whose bytes have the least absolute sum, as libpng
// chooses among all five. The sums are taken in one pass, then the winner
// is written.
void FilterRow(const unsigned char* row, const unsigned char* above, std::size_t n, unsigned char* out)
{
    constexpr std::size_t bpp = 3;
    std::uint64_t none = 0, sub = 0, up = 0;
    std::size_t i = 0;
    for (; i < n && i < bpp; ++i) {
        none += Distance(row[i]);
        sub += Distance(row[i]);
        up += Distance(static_cast<unsigned char>(row[i] - above[i]));
    }
#ifdef __SSE2__
    {
        const __m128i zero = _mm_setzero_si128();
        __m128i noneSums = zero, subSums = zero, upSums = zero;
        for (; i + 16 <= n; i += 16) {
            const __m128i here = Load(row + i);
            noneSums = _mm_add_epi64(noneSums, _mm_sad_epu8(Distances(here), zero));
            subSums = _mm_add_epi64(
                subSums, _mm_sad_epu8(Distances(_mm_sub_epi8(here, Load(row + i - bpp))), zero));
            upSums = _mm_add_epi64(
                upSums, _mm_sad_epu8(Distances(_mm_sub_epi8(here, Load(above + i))), zero));
        }
        none += Lanes(noneSums);
        sub += Lanes(subSums);
        up += Lanes(upSums);
    }
#endif
    for (; i < n; ++i) {
        none += Distance(row[i]);
        sub += Distance(static_cast<unsigned char>(row[i] - row[i - bpp]));
        up += Distance(static_cast<unsigned char>(row[i] - above[i]));
    }
    unsigned char* to = out + 1;
    if (none <= sub && none <= up) {
        out[0] = 0;
        std::memcpy(to, row, n);
        return;
    }
    // Sub's first pixel has nothing to its left: as None.
    const bool bySub = sub <= up;
    out[0] = bySub ? 1 : 2;
    i = 0;
    if (bySub) {
        for (; i < n && i < bpp; ++i)
            to[i] = row[i];
    }
    const std::size_t back = bySub ? bpp : 0;
    const unsigned char* from = bySub ? row : above;
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_sub_epi8(Load(row + i), Load(from + i - back)));
#endif
    for (; i < n; ++i)
        to[i] = static_cast<unsigned char>(row[i] - from[i - back]);
}

// What a piece is deflated with, made once for all pieces of a band: its
// zlib stream, and its buffers in one mapping, handed back to the system
// as soon as the band is written.
struct Kit {
    Kit() = default;
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;
    ~Kit()
    {
        if (ready)
            deflateEnd(&z);
    }
    z_stream z{};
    bool ready = false;
    int level = kMatches.level; // the stream's, as deflateParams last set them
    int strategy = kMatches.strategy;
    unsigned char* filtered = nullptr;
    unsigned char* rows = nullptr;   // the row above and this row
    unsigned char* out = nullptr;    // 2 bytes room before, 4 after
    std::size_t outCapacity = 0;
};

class Kits {
public:
    bool Make(int count, std::size_t filteredCapacity, std::size_t rowBytes)
    {
        kits_.clear();
        if (memory_) {
            ::munmap(memory_, bytes_);
            memory_ = nullptr;
            bytes_ = 0;
        }
        // Each stream is made by the thread that first deflates with it
        // (in Deflate), so that their making and clearing goes on all threads;
        // the bound of a stream of any settings is known before.
        const std::size_t outCapacity =
            deflateBound(nullptr, static_cast<uLong>(filteredCapacity)) + 16;
        const std::size_t each =
            Rounded(filteredCapacity) + Rounded(2 * rowBytes) + Rounded(outCapacity + 6);
        for (int k = 0; k < count; ++k) {
            kits_.push_back(std::unique_ptr<Kit>(new (std::nothrow) Kit));
            Kit* kit = kits_.back().get();
            if (!kit)
                return false;
            kit->outCapacity = outCapacity;
        }
        bytes_ = each * std::size_t(count);
        void* at = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) {
            bytes_ = 0;
            return false;
        }
        memory_ = static_cast<unsigned char*>(at);
        unsigned char* next = memory_;
        for (const std::unique_ptr<Kit>& kit : kits_) {
            kit->filtered = next;
            kit->rows = kit->filtered + Rounded(filteredCapacity);
            kit->out = kit->rows + Rounded(2 * rowBytes);
            next = kit->out + Rounded(kit->outCapacity + 6);
        }
        return true;
    }
    ~Kits()
    {
        if (memory_)
            ::munmap(memory_, bytes_);
    }
    Kit& operator[](std::size_t k) { return *kits_[k]; }

private:
    static std::size_t Rounded(std::size_t bytes) { return (bytes + 63) / 64 * 64; }
    std::vector<std::unique_ptr<Kit>> kits_;
    unsigned char* memory_ = nullptr;
    std::size_t bytes_ = 0;
};

struct Piece {
    int index = -1;  // among the band's pieces
    int first = 0;   // rows of the band
    int rows = 0;
    std::size_t filteredBytes = 0;
    std::uint32_t adler = 0;
    std::size_t outBytes = 0;
    std::uint32_t crc = 0; // of the deflated bytes, for the chunk's check
    bool ok = false;
    bool done = false; // deflated, and waiting for its turn to be written
};

// The kit's stream ready for a fresh piece deflated `way`. A reset keeps
// the level and strategy but takes the level's own search settings again.
bool Prepare(Kit& kit, const Way& way)
{
    if (deflateReset(&kit.z) != Z_OK)
        return false;
    if (way.level != kit.level || way.strategy != kit.strategy) {
        if (deflateParams(&kit.z, way.level, way.strategy) != Z_OK)
            return false;
        kit.level = way.level;
        kit.strategy = way.strategy;
    }
    return way.good == 0 || deflateTune(&kit.z, way.good, way.lazy, way.nice, way.chain) == Z_OK;
}

// Filters and deflates the piece's rows; the kit's first row holds the row
// above the piece's first.
void Deflate(const QImage& band, Piece& piece, Kit& kit, bool last, int left, int width, int level)
{
    const std::size_t n = std::size_t(width) * 3;
    piece.filteredBytes = std::size_t(piece.rows) * (n + 1);
    unsigned char* previous = kit.rows;
    unsigned char* current = kit.rows + n;
    for (int r = 0; r < piece.rows; ++r) {
        RgbOfRow(reinterpret_cast<const QRgb*>(band.constScanLine(piece.first + r)) + left, width,
                 current);
        FilterRow(current, previous, n, kit.filtered + std::size_t(r) * (n + 1));
        std::swap(previous, current);
    }
    piece.adler = static_cast<std::uint32_t>(
        adler32_z(adler32_z(0, nullptr, 0), kit.filtered, piece.filteredBytes));

    if (!kit.ready) {
        if (deflateInit2(&kit.z, kMatches.level, Z_DEFLATED, -15, 8, kMatches.strategy) != Z_OK)
            return;
        kit.ready = true;
        kit.level = kMatches.level;
        kit.strategy = kMatches.strategy;
    }
    const Way* way = &kSmallFrame;
    if (level != kSmallFrame.level) {
        const std::size_t sample = std::min(piece.filteredBytes, kSampleBytes);
        std::size_t bytes[2] = {0, 0};
        const Way* const ways[2] = {&kMatches, &kFiltered};
        for (const int k : {0, 1}) {
            if (!Prepare(kit, *ways[k]))
                return;
            kit.z.next_in = kit.filtered;
            kit.z.avail_in = static_cast<uInt>(sample);
            kit.z.next_out = kit.out + 2;
            kit.z.avail_out = static_cast<uInt>(kit.outCapacity);
            if (deflate(&kit.z, Z_SYNC_FLUSH) != Z_OK || kit.z.avail_in != 0)
                return;
            bytes[k] = kit.outCapacity - kit.z.avail_out;
        }
        way = ways[bytes[1] < bytes[0] ? 1 : 0];
    }
    if (!Prepare(kit, *way))
        return;
    kit.z.next_in = kit.filtered;
    kit.z.avail_in = static_cast<uInt>(piece.filteredBytes);
    kit.z.next_out = kit.out + 2;
    kit.z.avail_out = static_cast<uInt>(kit.outCapacity);
    const int status = deflate(&kit.z, last ? Z_FINISH : Z_SYNC_FLUSH);
    piece.outBytes = kit.outCapacity - kit.z.avail_out;
    piece.ok = kit.z.avail_in == 0 && (last ? status == Z_STREAM_END : status == Z_OK);
    if (piece.ok)
        piece.crc = static_cast<std::uint32_t>(crc32_z(0, kit.out + 2, piece.outBytes));
}

} // namespace

// Frame after frame of an animation needs the same buffers: made once, and
// the threads started once, rather than for every frame.
struct PngStream::Kept {
    Kits kits;
    int count = 0;
    std::size_t filteredCapacity = 0;
    std::size_t rowBytes = 0;
    std::unique_ptr<WorkerPool> pool;
    int threads = 0;
};

PngStream::~PngStream() = default;

PngStream::PngStream(int width, int height, int dotsPerMeterX, int dotsPerMeterY, Put put)
    : width_(width), height_(height), frameWidth_(width), frameHeight_(height),
      dotsPerMeterX_(dotsPerMeterX), dotsPerMeterY_(dotsPerMeterY), put_(std::move(put))
{
}

bool PngStream::Chunk(const char* type, const unsigned char* data, std::size_t bytes,
                      const unsigned char* more, std::size_t moreBytes)
{
    std::array<unsigned char, 8> head{};
    PutBigEndian(head.data(), static_cast<std::uint32_t>(bytes + moreBytes));
    std::memcpy(head.data() + 4, type, 4);
    uLong crc = crc32_z(0, head.data() + 4, 4);
    // zlib takes no bytes at a null address for a fresh start.
    if (bytes > 0)
        crc = crc32_z(crc, data, bytes);
    if (moreBytes > 0)
        crc = crc32_z(crc, more, moreBytes);
    std::array<unsigned char, 4> tail{};
    PutBigEndian(tail.data(), static_cast<std::uint32_t>(crc));
    return put_(head.data(), head.size()) && (bytes == 0 || put_(data, bytes)) &&
           (moreBytes == 0 || put_(more, moreBytes)) && put_(tail.data(), tail.size());
}

bool PngStream::ChunkChecked(const char* type, const unsigned char* head, std::size_t headBytes,
                             const unsigned char* data, std::size_t bytes, std::uint32_t dataCrc)
{
    std::array<unsigned char, 8> start{};
    PutBigEndian(start.data(), static_cast<std::uint32_t>(headBytes + bytes));
    std::memcpy(start.data() + 4, type, 4);
    uLong crc = crc32_z(0, start.data() + 4, 4);
    if (headBytes > 0)
        crc = crc32_z(crc, head, headBytes);
    crc = crc32_combine(crc, dataCrc, static_cast<z_off_t>(bytes));
    std::array<unsigned char, 4> tail{};
    PutBigEndian(tail.data(), static_cast<std::uint32_t>(crc));
    return put_(start.data(), start.size()) && (headBytes == 0 || put_(head, headBytes))
        && (bytes == 0 || put_(data, bytes)) && put_(tail.data(), tail.size());
}

bool PngStream::Begin()
{
    return Begin(false, 0, 0);
}

std::array<unsigned char, 12> PngStream::AnimationControl(std::uint32_t frames, std::uint32_t plays)
{
    std::array<unsigned char, 12> bytes{};
    PutBigEndian(bytes.data(), frames);
    PutBigEndian(bytes.data() + 4, plays);
    uLong crc = crc32_z(0, reinterpret_cast<const unsigned char*>("acTL"), 4);
    crc = crc32_z(crc, bytes.data(), 8);
    PutBigEndian(bytes.data() + 8, static_cast<std::uint32_t>(crc));
    return bytes;
}

bool PngStream::Begin(bool animated, std::uint32_t frames, std::uint32_t plays)
{
    static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!put_(kSignature, sizeof kSignature))
        return false;
    unsigned char header[13] = {};
    PutBigEndian(header, static_cast<std::uint32_t>(width_));
    PutBigEndian(header + 4, static_cast<std::uint32_t>(height_));
    header[8] = 8;   // bits a sample
    header[9] = 2;   // RGB
    if (!Chunk("IHDR", header, sizeof header))
        return false;
    animated_ = animated;
    if (animated_) {
        // Right after the header, so that its place is known (kAnimationControlAt).
        const std::array<unsigned char, 12> control = AnimationControl(frames, plays);
        if (!Chunk("acTL", control.data(), 8))
            return false;
    }
    if (dotsPerMeterX_ > 0 || dotsPerMeterY_ > 0) {
        unsigned char resolution[9] = {};
        PutBigEndian(resolution, static_cast<std::uint32_t>(std::max(dotsPerMeterX_, 0)));
        PutBigEndian(resolution + 4, static_cast<std::uint32_t>(std::max(dotsPerMeterY_, 0)));
        resolution[8] = 1;   // per metre
        if (!Chunk("pHYs", resolution, sizeof resolution))
            return false;
    }
    lastRow_.assign(std::size_t(width_) * 3, 0);
    level_ = FrameLevel(width_, height_);
    return true;
}

bool PngStream::BeginFrame(int x, int y, int width, int height, int delayMs)
{
    // The first frame is the picture a viewer without APNG shows: all of it.
    if (frames_ == 0 && (x != 0 || y != 0 || width != width_ || height != height_))
        return false;
    unsigned char control[26] = {};
    PutBigEndian(control, sequence_++);
    PutBigEndian(control + 4, static_cast<std::uint32_t>(width));
    PutBigEndian(control + 8, static_cast<std::uint32_t>(height));
    PutBigEndian(control + 12, static_cast<std::uint32_t>(x));
    PutBigEndian(control + 16, static_cast<std::uint32_t>(y));
    // The delay as a fraction of a second: milliseconds over 1000.
    control[20] = static_cast<unsigned char>(delayMs >> 8);
    control[21] = static_cast<unsigned char>(delayMs);
    control[22] = 1000 >> 8;
    control[23] = 1000 & 0xFF;
    control[24] = 0; // the frame stays when the next is drawn
    control[25] = 0; // its pixels replace those under it
    frameLeft_ = x;
    frameWidth_ = width;
    frameHeight_ = height;
    level_ = FrameLevel(width, height);
    done_ = 0;
    adler_ = 1;
    lastRow_.assign(std::size_t(width) * 3, 0);
    ++frames_;
    return Chunk("fcTL", control, sizeof control);
}

bool PngStream::End()
{
    return Chunk("IEND", nullptr, 0);
}

int PngStream::RowsAPiece(int width)
{
    const std::size_t n = std::size_t(std::max(width, 0)) * 3;
    return static_cast<int>(std::max<std::size_t>(1, kPieceBytes / (n + 1)));
}

bool PngStream::WritePiece(unsigned char* data, std::size_t bytes, std::uint32_t dataCrc, int rows,
                           std::uint32_t adler, std::size_t filteredBytes)
{
    uLong crc = dataCrc;
    if (done_ == 0) {
        // The zlib header: deflate, a 32 KiB window, the level's class.
        const int levelClass = level_ <= 1 ? 0 : level_ <= 5 ? 1 : level_ == 6 ? 2 : 3;
        const unsigned cmf = 0x78;
        unsigned flg = static_cast<unsigned>(levelClass) << 6;
        flg += 31 - (cmf * 256 + flg) % 31;
        data -= 2;
        data[0] = static_cast<unsigned char>(cmf);
        data[1] = static_cast<unsigned char>(flg);
        crc = crc32_combine(crc32_z(0, data, 2), crc, static_cast<z_off_t>(bytes));
        bytes += 2;
    }
    adler_ = static_cast<std::uint32_t>(
        adler32_combine(adler_, adler, static_cast<z_off_t>(filteredBytes)));
    done_ += rows;
    if (done_ == frameHeight_) {
        PutBigEndian(data + bytes, adler_);
        crc = crc32_z(crc, data + bytes, 4);
        bytes += 4;
    }
    // The first frame's rows are the picture's own data; a later frame's
    // data chunks carry their place in the sequence.
    if (frames_ > 1) {
        unsigned char sequence[4];
        PutBigEndian(sequence, sequence_++);
        return ChunkChecked("fdAT", sequence, sizeof sequence, data, bytes, crc);
    }
    return ChunkChecked("IDAT", nullptr, 0, data, bytes, crc);
}

bool PngStream::Add(const QImage& band, int first, int rows, bool* outOfMemory)
{
    const std::size_t n = std::size_t(frameWidth_) * 3;
    const int rowsAPiece = RowsAPiece(frameWidth_);
    const int pieces = (rows + rowsAPiece - 1) / rowsAPiece;
    const int threads = std::clamp(DefaultDrawThreads(), 1, std::max(pieces, 1));
    // The places for pieces held at once: one a thread, and as many again deflated
    // and waiting for those before them to be written.
    const int places = std::min(2 * threads, pieces);
    const std::size_t filteredCapacity = std::size_t(std::min(rowsAPiece, rows)) * (n + 1);
    std::optional<Kits> ownKits;
    Kits* kitsInUse = nullptr;
    if (animated_) {
        // A frame no larger than those before reuses their buffers.
        if (!kept_)
            kept_ = std::make_unique<Kept>();
        if (places > kept_->count || filteredCapacity > kept_->filteredCapacity
            || n > kept_->rowBytes) {
            kept_->count = 0;
            if (places > 0 && !kept_->kits.Make(places, filteredCapacity, n)) {
                if (outOfMemory)
                    *outOfMemory = true;
                return false;
            }
            kept_->count = places;
            kept_->filteredCapacity = filteredCapacity;
            kept_->rowBytes = n;
        }
        kitsInUse = &kept_->kits;
    } else {
        ownKits.emplace();
        if (places > 0 && !ownKits->Make(places, filteredCapacity, n)) {
            if (outOfMemory)
                *outOfMemory = true;
            return false;
        }
        kitsInUse = &*ownKits;
    }
    Kits& kits = *kitsInUse;
    // Whether this band ends the picture, and so its last piece the stream.
    const bool endsPicture = done_ + rows == frameHeight_;
    std::optional<WorkerPool> ownPool;
    WorkerPool* poolInUse = nullptr;
    if (animated_) {
        if (!kept_->pool || kept_->threads < threads) {
            kept_->pool.reset();
            kept_->pool = std::make_unique<WorkerPool>(threads);
            kept_->threads = threads;
        }
        poolInUse = kept_->pool.get();
    } else {
        poolInUse = &ownPool.emplace(threads);
    }
    WorkerPool& pool = *poolInUse;

    // Piece k is deflated in place k % places once piece k - places is written.
    // The pieces are written in order by one thread at a time: whichever
    // finds, on finishing its own, the next to be written deflated. No
    // thread waits for a round of pieces to end.
    std::vector<Piece> held(static_cast<std::size_t>(places));
    std::mutex mutex;
    std::condition_variable slotFree;
    int written = 0;
    bool writing = false;
    bool failed = false;
    bool deflateFailed = false;
    pool.Run(static_cast<std::size_t>(pieces), [&](std::size_t index) {
        const int k = static_cast<int>(index);
        const std::size_t slot = index % std::size_t(places);
        Piece& piece = held[slot];
        {
            std::unique_lock lock(mutex);
            slotFree.wait(lock, [&] { return failed || written > k - places; });
            if (failed)
                return;
            piece = Piece{};
            piece.index = k;
        }
        Kit& kit = kits[slot];
        piece.first = first + k * rowsAPiece;
        piece.rows = std::min(rowsAPiece, first + rows - piece.first);
        const bool last = endsPicture && piece.first + piece.rows == first + rows;
        if (piece.first == first)
            std::memcpy(kit.rows, lastRow_.data(), n);
        else
            RgbOfRow(reinterpret_cast<const QRgb*>(band.constScanLine(piece.first - 1))
                         + frameLeft_,
                     frameWidth_, kit.rows);
        Deflate(band, piece, kit, last, frameLeft_, frameWidth_, level_);

        std::unique_lock lock(mutex);
        piece.done = true;
        if (!piece.ok) {
            failed = deflateFailed = true;
            slotFree.notify_all();
            return;
        }
        if (writing)
            return; // the thread writing takes this one in its turn
        writing = true;
        while (!failed && written < pieces) {
            const std::size_t at = std::size_t(written % places);
            const Piece& next = held[at];
            if (!next.done || next.index != written)
                break;
            lock.unlock();
            const bool put = WritePiece(kits[at].out + 2, next.outBytes, next.crc, next.rows,
                                        next.adler, next.filteredBytes);
            lock.lock();
            failed = failed || !put;
            ++written;
            slotFree.notify_all();
        }
        writing = false;
    });
    if (failed) {
        if (deflateFailed && outOfMemory)
            *outOfMemory = true;
        return false;
    }
    if (rows > 0)
        RgbOfRow(reinterpret_cast<const QRgb*>(band.constScanLine(first + rows - 1)) + frameLeft_,
                 frameWidth_, lastRow_.data());
    if (done_ == frameHeight_ && !animated_)
        return Chunk("IEND", nullptr, 0);
    return true;
}

} // namespace tv

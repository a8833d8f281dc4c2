#include "map/raster_wire.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <type_traits>
#include <vector>

#include "map/map_reader.h"
#include "map/thread_count.h"
#include "map/worker_pool.h"

namespace tv {
namespace {

constexpr std::uint64_t kMagic = 0x3152'5752'5653'5654ull; // "TVSVWRR1"
// A message, a note or a WKT longer than this is no honest reader's.
constexpr std::uint64_t kMaxTextBytes = std::uint64_t{1} << 20;
// The values are laid at a multiple of this; any page size up to it serves.
constexpr std::uint64_t kPageBytes = 4096;

std::uint64_t Padded(std::uint64_t n)
{
    return (n + 7) & ~std::uint64_t{7};
}

// The pieces of the result in order, each at a multiple of 8 bytes; the
// model's arrays are written from where they lie, without a copy.
class Pieces {
public:
    void Number(std::uint64_t value)
    {
        numbers_.push_back(value);
        Add(&numbers_.back(), sizeof(std::uint64_t));
    }
    void Double(double value)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        Number(bits);
    }
    void Bytes(const void* data, std::uint64_t n)
    {
        Number(n);
        if (n > 0)
            Add(data, n);
        if (Padded(n) != n)
            Add(kZeros, Padded(n) - n);
    }
    template <class V>
    void Array(const V& values)
    {
        Number(values.size());
        const std::uint64_t n = values.size() * sizeof(values[0]);
        if (n > 0)
            Add(values.data(), n);
        if (Padded(n) != n)
            Add(kZeros, Padded(n) - n);
    }
    // An array whose first byte lies at a multiple of a page from the
    // file's start, after a count of padding bytes: the program can use
    // such values where they lie in the mapped file.
    template <class V>
    void PageArray(const V& values)
    {
        Number(values.size());
        const std::uint64_t at = Total() + sizeof(std::uint64_t);
        const std::uint64_t pad = (kPageBytes - at % kPageBytes) % kPageBytes;
        Number(pad);
        if (pad > 0)
            Add(kZeroPage, pad);
        const std::uint64_t n = values.size() * sizeof(values[0]);
        if (n > 0)
            Add(values.data(), n);
        if (Padded(n) != n)
            Add(kZeros, Padded(n) - n);
    }
    void Text(const std::string& text) { Bytes(text.data(), text.size()); }
    // Bytes made for the writing, kept until it is done.
    void Owned(std::vector<unsigned char> bytes)
    {
        owned_.push_back(std::move(bytes));
        Bytes(owned_.back().data(), owned_.back().size());
    }

    bool WriteTo(int fd) const
    {
        std::uint64_t at = 0;
        for (std::size_t first = 0; first < pieces_.size();) {
            const std::size_t count = std::min<std::size_t>(IOV_MAX, pieces_.size() - first);
            std::uint64_t wanted = 0;
            for (std::size_t i = first; i < first + count; ++i)
                wanted += pieces_[i].iov_len;
            // A short write goes on piece by piece.
            const ssize_t wrote = ::pwritev(fd, pieces_.data() + first, int(count), off_t(at));
            if (wrote < 0)
                return false;
            if (std::uint64_t(wrote) != wanted) {
                for (std::size_t i = first; i < first + count; ++i) {
                    const char* p = static_cast<const char*>(pieces_[i].iov_base);
                    std::size_t left = pieces_[i].iov_len;
                    std::uint64_t pos = 0;
                    for (std::size_t j = first; j < i; ++j)
                        pos += pieces_[j].iov_len;
                    pos += at;
                    while (left > 0) {
                        const ssize_t n = ::pwrite(fd, p, left, off_t(pos));
                        if (n <= 0)
                            return false;
                        p += n;
                        pos += std::uint64_t(n);
                        left -= std::size_t(n);
                    }
                }
            }
            at += wanted;
            first += count;
        }
        return true;
    }

    std::uint64_t Total() const
    {
        std::uint64_t total = 0;
        for (const iovec& piece : pieces_)
            total += piece.iov_len;
        return total;
    }

private:
    void Add(const void* data, std::uint64_t n)
    {
        pieces_.push_back({const_cast<void*>(data), std::size_t(n)});
    }

    static constexpr char kZeros[8] = {};
    static constexpr char kZeroPage[kPageBytes] = {};
    std::deque<std::uint64_t> numbers_; // addresses stay put as it grows
    std::deque<std::vector<unsigned char>> owned_;
    std::vector<iovec> pieces_;
};

// A model's large arrays are new memory, each page faulted in on its first
// write; in 2 MB pages where the system lends them, that costs a
// five-hundredth of the faults.
template <class V>
void Fresh(V& values, std::size_t n)
{
    values.resize(n);
    const std::size_t bytes = n * sizeof(values[0]);
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (bytes < 2 * kHuge)
        return;
    const std::uintptr_t start =
        (reinterpret_cast<std::uintptr_t>(values.data()) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end =
        (reinterpret_cast<std::uintptr_t>(values.data()) + bytes) & ~(kHuge - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// Reads the pieces back from the mapped file; any count past its end fails.
class Reader {
public:
    // With `keeper` (which keeps the file mapped and the file sealed against
    // writing), values may be used where they lie.
    Reader(const unsigned char* data, std::uint64_t size, std::shared_ptr<const void> keeper)
        : data_(data), size_(size), keeper_(std::move(keeper))
    {
    }

    bool Number(std::uint64_t& value)
    {
        if (size_ - at_ < sizeof value)
            return false;
        std::memcpy(&value, data_ + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    bool Int(std::int32_t& value)
    {
        std::uint64_t n;
        if (!Number(n) || n > std::uint64_t(INT32_MAX))
            return false;
        value = std::int32_t(n);
        return true;
    }
    bool Double(double& value)
    {
        std::uint64_t bits;
        if (!Number(bits))
            return false;
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }
    bool Text(std::string& text, std::uint64_t limit = kMaxTextBytes)
    {
        std::uint64_t n;
        if (!Number(n) || n > limit || Padded(n) > size_ - at_)
            return false;
        text.assign(reinterpret_cast<const char*>(data_ + at_), std::size_t(n));
        at_ += Padded(n);
        return true;
    }
    template <class V>
    bool Array(V& values, std::uint64_t limit)
    {
        std::uint64_t n;
        if (!Number(n) || n > limit)
            return false;
        const std::uint64_t bytes = n * sizeof(values[0]);
        if (Padded(bytes) > size_ - at_)
            return false;
        Fresh(values, std::size_t(n));
        if (bytes > 0)
            std::memcpy(values.data(), data_ + at_, std::size_t(bytes));
        at_ += Padded(bytes);
        return true;
    }
    // An array after its padding (PageArray), used in place where it may be.
    template <class V>
    bool PageArray(V& values, std::uint64_t limit)
    {
        std::uint64_t n, pad;
        // Padding in whole 8 bytes keeps every value aligned.
        if (!Number(n) || n > limit || !Number(pad) || pad >= kPageBytes || pad % 8 != 0
            || pad > size_ - at_)
            return false;
        at_ += pad;
        const std::uint64_t bytes = n * sizeof(values[0]);
        if (Padded(bytes) > size_ - at_)
            return false;
        if (keeper_ != nullptr && bytes > 0) {
            using T = std::remove_reference_t<decltype(values[0])>;
            values.Adopt(reinterpret_cast<const T*>(data_ + at_), std::size_t(n), keeper_);
        } else {
            Fresh(values, std::size_t(n));
            if (bytes > 0)
                std::memcpy(values.data(), data_ + at_, std::size_t(bytes));
        }
        at_ += Padded(bytes);
        return true;
    }
    // Bytes left where they lie in the file.
    bool View(const unsigned char*& bytes, std::uint64_t& n)
    {
        if (!Number(n) || Padded(n) > size_ - at_)
            return false;
        bytes = data_ + at_;
        at_ += Padded(n);
        return true;
    }
    bool AtEnd() const { return at_ == size_; }
    std::uint64_t Left() const { return size_ - at_; }

private:
    const unsigned char* data_;
    std::uint64_t size_;
    std::uint64_t at_ = 0;
    std::shared_ptr<const void> keeper_;
};

// The grid's cells: most rasters number the cells with data in order, each
// after the one before, and then a bit a cell says which (a 32nd of the
// index); any other model comes whole.
std::vector<unsigned char> CellsInOrder(const MapModel& m)
{
    const std::uint64_t perCell = m.ValuesPerCell();
    std::vector<unsigned char> bits((m.Cells.size() + 7) / 8, 0);
    std::uint64_t next = 0;
    for (std::size_t i = 0; i < m.Cells.size(); ++i) {
        const std::uint32_t at = m.Cells[i];
        if (at == kEmptyCell)
            continue;
        if (at != next)
            return {};
        next += perCell;
        bits[i / 8] |= static_cast<unsigned char>(1u << (i % 8));
    }
    return bits;
}

// `built` is the count of values the cells take when the grid was built
// here from the bits, every index below it; 0 when the reader wrote them.
bool Grid(Reader& in, MapModel& m, std::uint64_t& built)
{
    built = 0;
    std::uint64_t inOrder = 0;
    if (!in.Number(inOrder) || inOrder > 1)
        return false;
    if (inOrder == 0)
        return in.Array(m.Cells, kMaxDataFileBytes);
    const std::uint64_t cells = std::uint64_t(m.MaxRow + 1) * std::uint64_t(m.MaxColumn + 1);
    const unsigned char* bits = nullptr;
    std::uint64_t n = 0;
    if (m.MaxRow < 0 || m.MaxColumn < 0 || cells >= kEmptyCell || !in.View(bits, n)
        || n != (cells + 7) / 8)
        return false;
    const std::uint32_t perCell = m.KeptPosition != 0 ? 1u : std::uint32_t(std::max(m.VarCount, 1));
    // The bits of cells [first, first + 64), those past the grid cleared.
    const auto word = [&](std::uint64_t first) {
        const std::uint64_t count = std::min<std::uint64_t>(64, cells - first);
        std::uint64_t w = 0;
        for (std::uint64_t k = 0; k < (count + 7) / 8; ++k)
            w |= std::uint64_t(bits[first / 8 + k]) << (8 * k);
        return count < 64 ? w & ((std::uint64_t{1} << count) - 1) : w;
    };
    // In parts of whole words on the program's threads (writing fresh memory
    // is most of the time), each part's first number counted from the bits
    // before it.
    const std::uint64_t words = (cells + 63) / 64;
    const std::size_t parts = cells < (std::uint64_t{1} << 20)
                                ? 1
                                : std::size_t(std::clamp(DefaultThreadCount(), 1, 8)) * 2;
    const std::uint64_t partWords = (words + parts - 1) / parts;
    std::vector<std::uint64_t> starts(parts + 1, 0);
    for (std::size_t p = 0; p < parts; ++p) {
        std::uint64_t full = 0;
        for (std::uint64_t w = p * partWords; w < std::min(words, (p + 1) * partWords); ++w)
            full += std::uint64_t(std::popcount(word(w * 64)));
        starts[p + 1] = starts[p] + full * perCell;
    }
    const std::uint64_t next = starts[parts];
    if (next >= kEmptyCell)
        return false;
    Fresh(m.Cells, std::size_t(cells));
    std::uint32_t* cell = m.Cells.data();
    const auto fill = [&](std::size_t p) {
        std::uint32_t at = std::uint32_t(starts[p]);
        for (std::uint64_t w = p * partWords; w < std::min(words, (p + 1) * partWords); ++w) {
            const std::uint64_t first = w * 64;
            const std::uint64_t count = std::min<std::uint64_t>(64, cells - first);
            const std::uint64_t bitsHere = word(first);
            std::uint32_t* out = cell + first;
            // A run of cells all with data, or all without, is written
            // without looking at each bit.
            if (bitsHere == ~std::uint64_t{0}) {
                for (std::uint32_t i = 0; i < 64; ++i)
                    out[i] = at + i * perCell;
                at += 64 * perCell;
            } else if (bitsHere == 0) {
                std::fill_n(out, count, kEmptyCell);
            } else {
                for (std::uint64_t i = 0; i < count; ++i) {
                    const bool full = (bitsHere >> i) & 1u;
                    out[i] = full ? at : kEmptyCell;
                    at += full ? perCell : 0;
                }
            }
        }
    };
    if (parts == 1) {
        fill(0);
    } else {
        WorkerPool pool(int(std::min<std::size_t>(parts / 2, 8)));
        pool.Run(parts, fill);
    }
    built = next;
    return true;
}

bool Decode(Reader& in, RasterReadResult& result, std::uint64_t& built)
{
    std::uint64_t magic = 0, total = 0, status = 0;
    if (!in.Number(magic) || magic != kMagic || !in.Number(total) || !in.Number(status)
        || status > 2)
        return false;
    result.status = RasterReadStatus(status);
    MapModel& m = result.model;
    if (!in.Text(result.error) || !in.Text(result.note) || !in.Int(m.CellCount)
        || !in.Int(m.VarCount) || !in.Int(m.MaxColumn) || !in.Int(m.MaxRow)
        || !in.Int(m.KeptPosition))
        return false;
    // A batch run takes any number of bands; each costs at least a value a cell.
    const std::uint64_t slots = std::uint64_t(INT32_MAX);
    if (!in.Array(m.MapValueIndex, slots))
        return false;
    std::uint64_t names = 0;
    // Each name takes at least its length's 8 bytes.
    if (!in.Number(names) || names > slots || names > in.Left() / 8)
        return false;
    m.MapNames.resize(std::size_t(names));
    for (std::string& name : m.MapNames)
        if (!in.Text(name, kMaxMapNameLength))
            return false;
    const std::uint64_t many = kMaxDataFileBytes;
    if (!in.Array(m.VarMinimum, slots) || !in.Array(m.VarMaximum, slots)
        || !in.Array(m.CellRows, many) || !in.Array(m.CellColumns, many) || !Grid(in, m, built)
        || !in.PageArray(m.Values, many))
        return false;
    DataSource& s = m.Source;
    std::uint64_t hasTransform = 0, noData = 0;
    std::int32_t epsg = 0;
    if (!in.Text(s.Reader, 64) || !in.Text(s.CrsWkt) || !in.Int(epsg) || !in.Number(hasTransform)
        || hasTransform > 1)
        return false;
    s.Epsg = epsg;
    s.HasGeoTransform = hasTransform == 1;
    for (double& g : s.GeoTransform)
        if (!in.Double(g))
            return false;
    if (!in.Number(noData) || noData > slots || noData > in.Left() / 16)
        return false;
    s.NoData.resize(std::size_t(noData));
    for (std::optional<double>& value : s.NoData) {
        std::uint64_t has = 0;
        double v = 0;
        if (!in.Number(has) || has > 1 || !in.Double(v))
            return false;
        if (has == 1)
            value = v;
    }
    // A band's category names: each takes at least its length's 8 bytes.
    std::uint64_t categorised = 0;
    if (!in.Number(categorised) || categorised > in.Left() / 8)
        return false;
    s.Categories.resize(std::size_t(categorised));
    for (std::vector<std::string>& names : s.Categories) {
        std::uint64_t count = 0;
        if (!in.Number(count) || count > in.Left() / 8)
            return false;
        names.resize(std::size_t(count));
        for (std::string& name : names)
            if (!in.Text(name))
                return false;
    }
    return in.AtEnd();
}

// Whether the model is one the drawing, the status line and the menus can
// take as it stands: the checks are on copies, or on values in a file sealed
// against writing, so nothing can change under them. `built` as Grid gives it.
bool WholeModel(const MapModel& m, std::uint64_t built)
{
    const std::size_t B = std::size_t(m.VarCount);
    if (m.VarCount < 1 || m.MaxColumn < 2 || m.MaxRow < 2
        || m.MaxColumn > kMaxGridSide + 1 || m.MaxRow > kMaxGridSide + 1 || m.KeptPosition < 0
        || m.KeptPosition > m.VarCount || m.CellCount < 0)
        return false;
    if (m.MapValueIndex.size() != B + 1 || m.MapNames.size() != B + 1
        || m.VarMinimum.size() != B + 1 || m.VarMaximum.size() != B + 1)
        return false;
    for (std::size_t n = 1; n <= B; ++n) {
        if (m.MapValueIndex[n] < 1 || std::size_t(m.MapValueIndex[n]) > B)
            return false;
        if (!std::isfinite(m.VarMinimum[n]) || !std::isfinite(m.VarMaximum[n])
            || !(m.VarMinimum[n] < m.VarMaximum[n]))
            return false;
    }
    if (m.CellRows.empty() || m.CellColumns.size() != m.CellRows.size())
        return false;
    const std::uint64_t gridCells = std::uint64_t(m.GridRows()) * std::uint64_t(m.GridColumns());
    if (m.Cells.size() != gridCells)
        return false;
    const std::uint64_t perCell = m.ValuesPerCell();
    if (m.Values.size() != std::uint64_t(m.CellCount) * perCell
        || m.Values.size() >= std::uint64_t(kEmptyCell))
        return false;
    // Every cell's values inside Values: what keeps a drawing inside memory.
    // A grid built here numbers its cells one after the other, each index at
    // most `built` less a cell's values; any other is checked whole,
    // branch-free, so that a large grid is checked at memory speed.
    if (built != 0) {
        if (built != m.Values.size())
            return false;
    } else {
        const std::uint64_t lastStart =
            m.Values.size() - std::min<std::uint64_t>(perCell, m.Values.size());
        bool outside = false;
        for (const std::uint32_t at : m.Cells)
            outside |= at != kEmptyCell && (m.Values.empty() || std::uint64_t(at) > lastStart);
        if (outside)
            return false;
    }
    if (!m.Source.NoData.empty() && m.Source.NoData.size() != B + 1)
        return false;
    if (!m.Source.Categories.empty() && m.Source.Categories.size() != B + 1)
        return false;
    return true;
}

} // namespace

bool WriteRasterResult(int fd, const RasterReadResult& result)
{
    const MapModel& m = result.model;
    Pieces out;
    out.Number(kMagic);
    out.Number(0); // the total, once known: a file cut short is told
    out.Number(std::uint64_t(result.status));
    out.Text(result.error);
    out.Text(result.note);
    for (const std::int32_t n : {m.CellCount, m.VarCount, m.MaxColumn, m.MaxRow, m.KeptPosition})
        out.Number(std::uint64_t(std::uint32_t(n)));
    out.Array(m.MapValueIndex);
    out.Number(m.MapNames.size());
    for (const std::string& name : m.MapNames)
        out.Text(name);
    out.Array(m.VarMinimum);
    out.Array(m.VarMaximum);
    out.Array(m.CellRows);
    out.Array(m.CellColumns);
    std::vector<unsigned char> inOrder = CellsInOrder(m);
    if (!m.Cells.empty() && !inOrder.empty()) {
        out.Number(1);
        out.Owned(std::move(inOrder));
    } else {
        out.Number(0);
        out.Array(m.Cells);
    }
    out.PageArray(m.Values);
    const DataSource& s = m.Source;
    out.Text(s.Reader);
    out.Text(s.CrsWkt);
    out.Number(std::uint64_t(std::uint32_t(s.Epsg)));
    out.Number(s.HasGeoTransform ? 1 : 0);
    for (const double g : s.GeoTransform)
        out.Double(g);
    out.Number(s.NoData.size());
    for (const std::optional<double>& value : s.NoData) {
        out.Number(value ? 1 : 0);
        out.Double(value.value_or(0.0));
    }
    out.Number(s.Categories.size());
    for (const std::vector<std::string>& names : s.Categories) {
        out.Number(names.size());
        for (const std::string& name : names)
            out.Text(name);
    }
    const std::uint64_t total = out.Total();
    if (::ftruncate(fd, off_t(total)) != 0 || !out.WriteTo(fd))
        return false;
    return ::pwrite(fd, &total, sizeof total, sizeof kMagic) == ssize_t(sizeof total);
}

namespace {

// A mapping of the result's file, unmapped with the last model using it.
class Mapping {
public:
    Mapping(void* data, std::size_t size) : data_(data), size_(size) {}
    ~Mapping() { ::munmap(data_, size_); }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

private:
    void* data_;
    std::size_t size_;
};

// Whether the file can no longer change: no write, no shrinking, no growth,
// by anyone holding it (the kernel refuses the write seal while anyone has
// it mapped writable, and a seal is never taken off).
bool SealedAgainstWriting(int fd)
{
    constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    ::fcntl(fd, F_ADD_SEALS, kSeals);
    const int seals = ::fcntl(fd, F_GET_SEALS);
    return seals >= 0 && (seals & kSeals) == kSeals;
}

} // namespace

std::optional<RasterReadResult> ReadRasterResult(int fd)
{
    // Sealed, the values are used where they lie; else they are copied out
    // before they are checked.
    const bool sealed = SealedAgainstWriting(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size < 24
        || std::uint64_t(info.st_size) > 2 * kMaxDataFileBytes)
        return std::nullopt;
    const std::uint64_t size = std::uint64_t(info.st_size);
    void* mapped =
        ::mmap(nullptr, std::size_t(size), PROT_READ, sealed ? MAP_PRIVATE : MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        return std::nullopt;
    std::shared_ptr<const void> keeper;
    if (sealed)
        keeper = std::make_shared<const Mapping>(mapped, std::size_t(size));
    RasterReadResult result;
    Reader in(static_cast<const unsigned char*>(mapped), size, keeper);
    std::uint64_t total = 0, built = 0;
    std::memcpy(&total, static_cast<const unsigned char*>(mapped) + 8, sizeof total);
    const bool decoded = total == size && Decode(in, result, built);
    if (!sealed)
        ::munmap(mapped, std::size_t(size));
    if (!decoded)
        return std::nullopt;
    if (result.status == RasterReadStatus::Ok) {
        if (!WholeModel(result.model, built))
            return std::nullopt;
    } else {
        result.model = MapModel();
    }
    return result;
}

} // namespace tv

#pragma once
// The map model: what a map data file holds once read.
//
// Numbering follows the file: map items, value positions and cell lines count
// from 1, so every per-item, per-position and per-line vector has an unused
// slot 0. Grid rows and columns count from 0; row 0, row MaxRow, column 0 and
// column MaxColumn are the empty margin around the data.
//
// The values of all cells live in one float array (VarCount floats per named
// cell) and the grid is one array of indices into it, so a large grid costs
// about 4 bytes per value plus 4 per grid cell and 8 per cell line.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace tv {

// A large array asks for huge pages where the system gives them on request:
// the first touch of each page is much of the cost of filling a model of
// millions of cells, and huge pages make those touches 512 times fewer.
inline void AdviseHugePages(void* memory, std::size_t bytes)
{
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    if (bytes < 4 * kHugePage)
        return;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
#ifdef MADV_HUGEPAGE
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

// std::allocator, except that a resize leaves the new numbers unset. The
// reader writes every one of them, from all its threads; with zeroing, one
// thread would first go through memory the size of the model alone.
// Large arrays ask for huge pages.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() noexcept = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    T* allocate(std::size_t n)
    {
        T* memory = std::allocator<T>::allocate(n);
        AdviseHugePages(memory, n * sizeof(T));
        return memory;
    }
};

// A model's array of numbers: a std::vector of its own (whose resize leaves
// the new numbers unset), or numbers it does not own and only reads: the
// raster reader's result mapped from its memory file, a NumPy array. Those
// are kept alive by `keeper` for as long as any copy of the vector uses them,
// and they never change. Whatever would write to them (non-const access,
// resize, ...) first copies them into memory of its own.
template <class T>
class NumberVector {
    using Own = std::vector<T, UninitializedAllocator<T>>;

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;

    NumberVector() = default;
    explicit NumberVector(std::size_t n) : own_(n) {}
    NumberVector(std::size_t n, const T& value) : own_(n, value) {}
    NumberVector(std::initializer_list<T> values) : own_(values) {}
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    NumberVector(It first, It last) : own_(first, last)
    {
    }
    NumberVector(const NumberVector&) = default;
    NumberVector& operator=(const NumberVector&) = default;
    NumberVector(NumberVector&& other) noexcept
        : own_(std::move(other.own_)), borrowed_(std::exchange(other.borrowed_, nullptr)),
          borrowedSize_(std::exchange(other.borrowedSize_, 0)), keeper_(std::move(other.keeper_))
    {
    }
    NumberVector& operator=(NumberVector&& other) noexcept
    {
        own_ = std::move(other.own_);
        borrowed_ = std::exchange(other.borrowed_, nullptr);
        borrowedSize_ = std::exchange(other.borrowedSize_, 0);
        keeper_ = std::move(other.keeper_);
        return *this;
    }

    // Uses the `n` numbers at `values` in place of its own, for as long as
    // it is not changed; `keeper` keeps them alive and unchanged.
    void Adopt(const T* values, std::size_t n, std::shared_ptr<const void> keeper)
    {
        Own().swap(own_);
        borrowed_ = values;
        borrowedSize_ = n;
        keeper_ = std::move(keeper);
        if (borrowed_ == nullptr)
            borrowedSize_ = 0, keeper_.reset();
    }
    // Whether the numbers are another's (for tests and benchmarks).
    bool Borrowed() const { return borrowed_ != nullptr; }

    std::size_t size() const { return borrowed_ ? borrowedSize_ : own_.size(); }
    bool empty() const { return size() == 0; }
    std::size_t capacity() const { return borrowed_ ? borrowedSize_ : own_.capacity(); }

    const T* data() const { return borrowed_ ? borrowed_ : own_.data(); }
    T* data() { return Mine().data(); }
    const T& operator[](std::size_t i) const { return data()[i]; }
    T& operator[](std::size_t i) { return Mine()[i]; }
    const T& front() const { return data()[0]; }
    T& front() { return Mine().front(); }
    const T& back() const { return data()[size() - 1]; }
    T& back() { return Mine().back(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    const T* cbegin() const { return begin(); }
    const T* cend() const { return end(); }
    T* begin() { return Mine().data(); }
    T* end() { return Mine().data() + own_.size(); }

    void resize(std::size_t n) { Mine().resize(n); }
    void resize(std::size_t n, const T& value) { Mine().resize(n, value); }
    void reserve(std::size_t n) { Mine().reserve(n); }
    void assign(std::size_t n, const T& value) { Drop().assign(n, value); }
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    void assign(It first, It last)
    {
        Own copy(first, last); // `first` may point into the numbers borrowed
        Drop().swap(copy);
    }
    void push_back(const T& value) { Mine().push_back(value); }
    template <class... Args>
    T& emplace_back(Args&&... args)
    {
        return Mine().emplace_back(std::forward<Args>(args)...);
    }
    void pop_back() { Mine().pop_back(); }
    void clear() { Drop().clear(); }
    void shrink_to_fit() { Mine().shrink_to_fit(); }
    void swap(NumberVector& other) noexcept
    {
        own_.swap(other.own_);
        std::swap(borrowed_, other.borrowed_);
        std::swap(borrowedSize_, other.borrowedSize_);
        keeper_.swap(other.keeper_);
    }

    friend bool operator==(const NumberVector& a, const NumberVector& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    // Its own numbers, a copy of those borrowed if need be.
    Own& Mine()
    {
        if (borrowed_ != nullptr) {
            Own copy(borrowed_, borrowed_ + borrowedSize_);
            own_.swap(copy);
            borrowed_ = nullptr;
            borrowedSize_ = 0;
            keeper_.reset();
        }
        return own_;
    }
    // Its own numbers, those borrowed let go.
    Own& Drop()
    {
        borrowed_ = nullptr;
        borrowedSize_ = 0;
        keeper_.reset();
        return own_;
    }

    Own own_;
    const T* borrowed_ = nullptr;
    std::size_t borrowedSize_ = 0;
    std::shared_ptr<const void> keeper_;
};

// A model's numbers compare with plain vectors of the same numbers.
template <class T>
bool operator==(const NumberVector<T>& a, const std::vector<T>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

inline constexpr int kMaxMapItems = 100;            // CentralPercent has 100 places
inline constexpr int kMaxMapNameLength = 35;
inline constexpr std::uint32_t kEmptyCell = 0xFFFFFFFFu;

// Where a model came from, for --items, the status line's coordinates and
// the Python module. A map data file fills only Reader; a raster fills what
// GDAL knows of it.
struct DataSource {
    std::string Reader;                    // "map data file", or GDAL's driver short name ("GTiff")
    std::string CrsWkt;                    // the raster's CRS as WKT, empty when it has none
    int Epsg = 0;                          // the CRS's EPSG code where known, else 0
    bool HasGeoTransform = false;          // whether GeoTransform holds the file's
    std::array<double, 6> GeoTransform{};  // GDAL's order: x0, dx/col, dx/row, y0, dy/col, dy/row
    std::vector<std::optional<double>> NoData;  // [1..VarCount]: each band's no-data value, if any
    std::vector<std::vector<std::string>>
        Categories; // [1..VarCount]: a band's names of its values 0, 1, ..., if any
};

// The range a value position is drawn with when its valid values run from
// `lo` to `hi`, as rasters and arrays give it: 0 to 1 when it has none
// (lo > hi), and never one of width 0, which no value could be placed in.
inline std::pair<float, float> DrawnRangeOf(float lo, float hi)
{
    if (lo > hi)
        return {0.0f, 1.0f};
    return {lo, hi - lo == 0.0f ? lo + 1.0f : hi};
}

struct MapModel {
    std::int32_t CellCount = 0;   // number of cell lines
    std::int32_t VarCount = 0;    // values per cell and number of map items
    std::int32_t MaxColumn = 0;   // ColumnCount + 1
    std::int32_t MaxRow = 0;      // RowCount + 1

    std::vector<std::int32_t> MapValueIndex; // [1..VarCount]: value position shown by item n
    std::vector<std::string> MapNames;       // [1..VarCount]: trimmed names, at most 35 bytes
    std::vector<float> VarMinimum;           // [1..VarCount]: range bottom per value position
    std::vector<float> VarMaximum;           // [1..VarCount]: range top, never equal to the bottom
    NumberVector<std::int32_t> CellRows;     // [1..CellCount]: row of each cell line
    NumberVector<std::int32_t> CellColumns;  // [1..CellCount]: column of each cell line
                                             // (both empty when one position is kept)

    // A batch run keeps only the values of the item it draws: 0 keeps all
    // VarCount values of a cell, p (1..VarCount) only position p's, one a
    // cell, and then no cell line's row and column either.
    std::int32_t KeptPosition = 0;

    // (MaxRow + 1) * (MaxColumn + 1) entries, row-major: the offset into
    // Values of the cell's first value, or kEmptyCell.
    NumberVector<std::uint32_t> Cells;
    NumberVector<float> Values;

    DataSource Source;

    int GridColumns() const { return MaxColumn + 1; }
    std::size_t ValuesPerCell() const { return KeptPosition ? 1 : static_cast<std::size_t>(VarCount); }
    // Where position p (1..VarCount) stands among the values Cell gives,
    // or -1 when it was not kept.
    int ValueSlot(int p) const { return KeptPosition == 0 ? p - 1 : (p == KeptPosition ? 0 : -1); }

    int GridRows() const { return MaxRow + 1; }

    // The cell of row r and column c: its values kept, in value-position
    // order (position p at index ValueSlot(p)), or nullptr when no line named it.
    const float* Cell(int r, int c) const
    {
        const std::uint32_t at = Cells[static_cast<std::size_t>(r) * GridColumns() + c];
        return at == kEmptyCell ? nullptr : Values.data() + at;
    }

    void Clear();   // back to the empty model; releases the memory
};

} // namespace tv

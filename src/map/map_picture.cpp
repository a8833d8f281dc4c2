#include "map/map_picture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include <QLocale>

#include "map/color_scales.h"
#include "map/picture_size.h"
#include "map/worker_pool.h"
#include "platform/bitmap_canvas.h"
#include "platform/number_text.h"
#include "platform/picture_font.h"

namespace tv {

namespace {

struct Extent {
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    int TextHeight = 0;
    std::int64_t GridHeight = 0;
};

Extent PictureExtent(const MapModel& model, const ViewSettings& view)
{
    const PictureGrid grid = PictureGridOf(model, view);
    Extent extent;
    extent.TextHeight = PictureTextHeight();
    extent.Width = PictureWidth(grid.MaxColumn, grid.Scale);
    extent.Height = PictureHeight(grid.MaxRow, grid.Scale, extent.TextHeight);
    extent.GridHeight = GridHeight(grid.MaxRow, grid.Scale);
    return extent;
}

bool Allocatable(const Extent& extent)
{
    return PictureFits(extent.Width, extent.Height);
}

QString TooLargeMessage(const Extent& extent)
{
    return QStringLiteral("The picture of %1 x %2 pixels is too large to allocate.")
        .arg(extent.Width)
        .arg(extent.Height);
}

// The grid's size and the pixel scale decide the picture's size, which is
// judged before anything else of the model is looked at.
QString GridProblem(const MapModel& model, const ViewSettings& view)
{
    if (model.MaxColumn < 1 || model.MaxRow < 1)
        return QStringLiteral("The map has no grid to draw.");
    if (view.PixelScale < 1)
        return QStringLiteral("The pixel scale %1 is not a positive number.").arg(view.PixelScale);
    if (view.PixelReduction != 1
        && (!IsPixelReduction(view.PixelReduction) || view.PixelScale != 1))
        return QStringLiteral("The pixel scale %1 is not one a picture can be drawn at.")
            .arg(PixelScaleText(view.PixelScale, view.PixelReduction));
    return {};
}

// The model and view must agree before a single cell is read.
// `rowsHeld`: the grid rows the model's Cells hold, all of them unless a
// band is drawn from some of its rows.
QString ContentProblem(const MapModel& model, const ViewSettings& view, int rowsHeld = -1)
{
    if (rowsHeld < 0)
        rowsHeld = model.GridRows();
    if (model.Cells.size() != std::size_t(rowsHeld) * std::size_t(model.GridColumns()))
        return QStringLiteral("The map's grid does not match its size.");
    if (view.CurrentMap < 1 || view.CurrentMap > model.VarCount
        || std::size_t(view.CurrentMap) >= model.MapValueIndex.size())
        return QStringLiteral("The map has no item %1.").arg(view.CurrentMap);
    const int p = model.MapValueIndex[view.CurrentMap];
    if (p < 1 || p > model.VarCount || std::size_t(p) >= model.VarMinimum.size()
        || std::size_t(p) >= model.VarMaximum.size())
        return QStringLiteral("Map item %1 shows value position %2, which the map does not have.")
            .arg(view.CurrentMap)
            .arg(p);
    if (model.ValueSlot(p) < 0)
        return QStringLiteral("Map item %1 shows value position %2, whose values were not kept.")
            .arg(view.CurrentMap)
            .arg(p);
    return {};
}

// floor() of a finite or infinite long double as an integer that the pixel
// arithmetic can take without overflow.
std::int64_t FloorToInt(long double value)
{
    constexpr long double limit = 1e15L;
    const long double f = std::floor(value);
    if (!(f >= -limit))
        return f != f ? 0 : static_cast<std::int64_t>(-limit);
    return static_cast<std::int64_t>(std::min(f, limit));
}

int ToInt(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// A value too small for six decimals reads "-0.000000", which the trimming
// would leave as "-0"; it is labelled as the zero it shows.
QString LabelText(float value)
{
    const QString text = TrimNumberText(FormatFixed(value, 6, 7));
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// The normalisation of one picture: the divisor and the central offset are
// the same for every cell, so they are worked out once (in the same extended
// precision and order as in the formula).
class CellFractions {
public:
    CellFractions(const ViewSettings& view, float minimum, float maximum)
        : fixed_(view.FixedRange), inverted_(view.Inverted), multiplier_(view.Multiplier),
          bottom_(view.FixedRange ? view.RangeBottom : minimum),
          divisor_(view.FixedRange ? static_cast<long double>(view.RangeTop) - view.RangeBottom
                                   : static_cast<long double>(maximum) - minimum),
          percent_(view.CentralPercent),
          offset_((1.0L - static_cast<long double>(percent_) / 100.0L) / 2.0L)
    {
    }

    // The fraction of the scale for value a: normalised, clamped into 0..1
    // (NaN and -inf to 0), inverted when asked, then put into the central part.
    float operator()(float a) const
    {
        const long double scaled = fixed_ ? static_cast<long double>(a) * multiplier_ : a;
        float v = static_cast<float>((scaled - static_cast<long double>(bottom_)) / divisor_);
        if (!(v >= 0.0f))
            v = 0.0f;
        if (v > 1.0f)
            v = 1.0f;
        if (inverted_)
            v = static_cast<float>(1.0L - v);
        return static_cast<float>(static_cast<long double>(percent_) * v / 100.0L + offset_);
    }

    // Finite values then have fractions that only grow, or only fall, as
    // the value grows: each step of the arithmetic keeps the order or
    // reverses it, the clamping included.
    bool Ordered() const
    {
        return std::isfinite(static_cast<long double>(bottom_)) && std::isfinite(divisor_)
            && (!fixed_ || std::isfinite(multiplier_));
    }

private:
    // Kept in their own types where they are exact there: a narrower load
    // is quicker than an 80-bit one.
    bool fixed_;
    bool inverted_;
    float multiplier_;
    float bottom_;
    long double divisor_;
    int percent_;
    long double offset_;
};

// The colours of a picture of many cells by steps. As a finite value
// grows, its fraction only grows (or only falls); the part of the scale the
// fraction falls in never goes back, and within a part each channel moves
// one way only. So the values of one colour in one part lie in one interval,
// and the finite floats fall into a few thousand such intervals. Their ends
// are found once, by bisection with the exact lookup itself, and each cell
// then takes its colour by a search of the ends: the very colour the lookup
// gives it, without the extended-precision arithmetic per cell.
class ColourSteps {
public:
    template <class Key>
    explicit ColourSteps(const Key& key)
    {
        std::uint32_t at = OrderOf(-std::numeric_limits<float>::max());
        const std::uint32_t last = OrderOf(std::numeric_limits<float>::max());
        for (;;) {
            const std::uint64_t own = key(FloatAt(at));
            starts_.push_back(at);
            colours_.push_back(static_cast<QRgb>(own));
            if (starts_.size() > kMostSteps) {
                starts_.clear();
                colours_.clear();
                return; // not the few steps a scale has: each cell is looked up
            }
            // The step runs from `at` to `same`; `other` is past its end.
            std::uint32_t same = at;
            std::uint32_t other = 0;
            bool ended = false;
            for (std::uint64_t stride = 1;; stride *= 2) {
                const std::uint32_t next =
                    last - same > stride ? same + static_cast<std::uint32_t>(stride) : last;
                if (key(FloatAt(next)) != own) {
                    other = next;
                    ended = true;
                    break;
                }
                same = next;
                if (same == last)
                    break;
            }
            if (!ended)
                break;
            while (other - same > 1) {
                const std::uint32_t middle = same + (other - same) / 2;
                (key(FloatAt(middle)) == own ? same : other) = middle;
            }
            at = other;
        }
        // The steps that may hold a value, by the top bits of its order.
        firstOfBucket_.resize(kBuckets + 1);
        std::size_t step = 0;
        for (std::size_t b = 0; b <= kBuckets; ++b) {
            const std::uint64_t bucketStart = std::uint64_t{b} << kBucketShift;
            while (step + 1 < starts_.size() && starts_[step + 1] <= bucketStart)
                ++step;
            firstOfBucket_[b] = static_cast<std::uint16_t>(step);
        }
    }

    bool Usable() const { return !starts_.empty(); }

    // The step a value was last found in. Neighbouring cells of a smooth
    // field mostly fall in the same step or the next one either way, which
    // are then found without a search.
    struct Near {
        std::size_t step = 0;
        std::uint32_t start = 0; // its orders [start, start + span)
        std::uint32_t span = 0;
    };

    // The colour of finite `a`.
    QRgb Of(float a, Near& near) const
    {
        const std::uint32_t order = OrderOf(a);
        if (order - near.start < near.span)
            return colours_[near.step];
        std::size_t low = 0;
        if (near.span != 0 && near.step + 1 < starts_.size() && order >= starts_[near.step + 1]
            && order - starts_[near.step + 1] < SpanOf(near.step + 1)) {
            low = near.step + 1;
        } else if (near.span != 0 && near.step > 0 && order < near.start
                   && order >= starts_[near.step - 1]) {
            low = near.step - 1;
        } else {
            // The last start at or below `order`: starts_[firstOfBucket_[b]] lies at or
            // below the bucket's first order, and the next bucket's step at or past it.
            const std::size_t bucket = order >> kBucketShift;
            low = firstOfBucket_[bucket];
            std::size_t count = std::size_t{firstOfBucket_[bucket + 1]} - low + 1;
            while (count > 1) {
                const std::size_t half = count / 2;
                low = starts_[low + half] <= order ? low + half : low;
                count -= half;
            }
        }
        near = Near{low, starts_[low], SpanOf(low)};
        return colours_[low];
    }

private:
    static constexpr std::size_t kMostSteps = std::size_t{1} << 15;
    static constexpr int kBucketShift = 16;
    static constexpr std::size_t kBuckets = std::size_t{1} << (32 - kBucketShift);

    // How many orders step k holds; the last runs to the largest float.
    std::uint32_t SpanOf(std::size_t k) const
    {
        const std::uint32_t end = k + 1 < starts_.size()
                                    ? starts_[k + 1]
                                    : OrderOf(std::numeric_limits<float>::max()) + 1;
        return end - starts_[k];
    }

    // Floats in their order as unsigned numbers; -0 just below +0.
    static std::uint32_t OrderOf(float a)
    {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(a);
        return bits >> 31 ? ~bits : bits | 0x80000000u;
    }
    static float FloatAt(std::uint32_t order)
    {
        return std::bit_cast<float>(order >> 31 ? order & 0x7FFFFFFFu : ~order);
    }

    std::vector<std::uint32_t> starts_;
    std::vector<QRgb> colours_;
    std::vector<std::uint16_t> firstOfBucket_;
};

// A picture made a band at a time is never held whole: only its sides are bounded.
bool Streamable(const Extent& extent)
{
    return extent.Width > 0 && extent.Height > 0 && extent.Width <= kMaxPictureSide
        && extent.Height <= kMaxPictureSide;
}

PictureLayout LayoutOf(const Extent& extent, int centralPercent, bool streamed = false)
{
    PictureLayout layout;
    layout.TextHeight = extent.TextHeight;
    if (streamed ? Streamable(extent) : Allocatable(extent)) {
        layout.Width = static_cast<int>(extent.Width);
        layout.Height = static_cast<int>(extent.Height);
        layout.GridHeight = static_cast<int>(extent.GridHeight);
    }
    // (W - 1) / 40 as a float; below 20000 pixels these are the integer quotients.
    const float S = static_cast<float>(static_cast<long double>(extent.Width - 1) / 40.0L);
    const std::int64_t barLeft = FloorToInt(S);
    const std::int64_t barRight = FloorToInt(static_cast<long double>(S) * 39.0L);
    const long double span = static_cast<long double>(barRight - barLeft);
    const long double ee = centralPercent;
    const std::int64_t tick = FloorToInt(((1.0L - ee / 100.0L) / 2.0L) * span);
    layout.BarLeft = ToInt(barLeft);
    layout.BarRight = ToInt(barRight);
    layout.TickOffset = ToInt(tick);
    return layout;
}


// Every pixel of a picture but the label text, row by row. A row is worked
// out whole (white where nothing is painted) and the rows after it that look
// the same, the s rows of a cell row or of the bar, are copies of it, so each
// pixel is written once and no white fill goes before the cells.
class PictureRows {
public:
    PictureRows(const MapModel& model, const ViewSettings& view, const PictureLayout& layout,
                QImage& image, bool bySteps, std::int64_t top = 0, int firstRow = 0)
        : model_(model), firstRow_(firstRow), view_(view), layout_(layout),
          p_(model.MapValueIndex[view.CurrentMap]), slot_(model.ValueSlot(p_)),
          fractionOf_(view, model.VarMinimum[p_], model.VarMaximum[p_]), bits_(image.bits()),
          stride_(image.bytesPerLine()), width_(image.width()), top_(top),
          grid_(PictureGridOf(model, view)), s_(grid_.Scale),
          barTop_(std::int64_t{layout.GridHeight}), tickTop_(barTop_ + 5 * s_),
          labelTop_(tickTop_ + s_), noData_(RgbOfColorValue(view.NoData.Color)),
          noDataRule_(view.NoData),
          steps_(bySteps && fractionOf_.Ordered() ? ColourSteps([this](float a) {
              const float x = fractionOf_(a);
              return std::uint64_t{
                         static_cast<std::uint32_t>(ColorStepOfFraction(view_.ColorScaleIndex, x))}
                      << 32
                   | RgbOfColorValue(ColorOfFraction(view_.ColorScaleIndex, x));
          })
                                                  : std::optional<ColourSteps>())
    {
        if (steps_ && !steps_->Usable())
            steps_.reset();
    }

    // Rows [y0, y1). Bands share nothing but read-only state, so any cut
    // gives the same pixels.
    void Draw(std::int64_t y0, std::int64_t y1) const
    {
        ColourCache cache;
        for (std::int64_t y = y0; y < y1; ++y) {
            QRgb* line = Line(y);
            if (y > y0 && RowKind(y) == RowKind(y - 1)) {
                std::memcpy(line, Line(y - 1), static_cast<std::size_t>(width_) * sizeof(QRgb));
                continue;
            }
            const std::int64_t kind = RowKind(y);
            if (kind >= 0 && grid_.Reduction > 1)
                ReducedGridRow(static_cast<int>(kind), line, cache);
            else if (kind >= 0)
                GridRow(static_cast<int>(kind), line, cache);
            else if (kind == kBarRow)
                BarRow(line);
            else if (kind == kTickRow)
                TickRow(line);
            else
                std::fill(line, line + width_, kWhite);
        }
    }

private:
    static constexpr QRgb kWhite = 0xFFFFFFFFu;
    static constexpr QRgb kBlack = 0xFF000000u;
    static constexpr std::int64_t kBarRow = -1;
    static constexpr std::int64_t kTickRow = -2;
    static constexpr std::int64_t kBlankRow = -3;

    // One colour per distinct value: a run of cells with the very same value
    // (same bits) reuses the colour just worked out for it.
    struct ColourCache {
        std::uint32_t bits = 0;
        QRgb rgb = 0;
        bool valid = false;
        ColourSteps::Near step;
    };

    QRgb* Line(std::int64_t y) const
    {
        return reinterpret_cast<QRgb*>(bits_ + (y - top_) * stride_);
    }

    // The cell row a pixel row shows (0..MaxRow), or what else stands there.
    std::int64_t RowKind(std::int64_t y) const
    {
        if (y < barTop_)
            return y / s_;
        if (y < tickTop_)
            return kBarRow;
        if (y < labelTop_)
            return kTickRow;
        return kBlankRow;
    }

    void GridRow(int q, QRgb* line, ColourCache& cache) const
    {
        // A square inside the grid that holds no data takes the no-data
        // colour; the margin rows and columns, always empty, stay white.
        const QRgb empty = q >= 1 && q < model_.MaxRow ? noData_ : kWhite;
        for (int c = 0; c <= model_.MaxColumn; ++c) {
            const QRgb rgb = CellRgb(CellAt(q, c), empty, cache);
            QRgb* square = line + std::int64_t{c} * s_;
            std::fill(square, square + s_, rgb);
        }
        if (empty != kWhite) {
            std::fill(line, line + s_, kWhite);
            QRgb* last = line + std::int64_t{model_.MaxColumn} * s_;
            std::fill(last, last + s_, kWhite);
        }
    }

    // Row q of the reduced grid: each of its cells takes the colours of the
    // k x k model cells it stands for, averaged by area (each channel's sum
    // over the cells, divided by their count, rounded to the nearest; a
    // block at the grid's right or bottom edge has fewer cells). A cell
    // without data counts in the no-data colour.
    void ReducedGridRow(int q, QRgb* line, ColourCache& cache) const
    {
        std::fill(line, line + width_, kWhite);
        if (q < 1 || q >= grid_.MaxRow)
            return;
        const int k = grid_.Reduction;
        const int firstRow = (q - 1) * k + 1;
        const int lastRow = std::min(q * k, model_.MaxRow - 1);
        const int lastColumn = model_.MaxColumn - 1;
        for (int reduced = 1; reduced < grid_.MaxColumn; ++reduced) {
            const int firstColumn = (reduced - 1) * k + 1;
            const int endColumn = std::min(reduced * k, lastColumn);
            std::uint32_t red = 0;
            std::uint32_t green = 0;
            std::uint32_t blue = 0;
            for (int r = firstRow; r <= lastRow; ++r) {
                for (int c = firstColumn; c <= endColumn; ++c) {
                    const QRgb rgb = CellRgb(CellAt(r, c), noData_, cache);
                    red += qRed(rgb);
                    green += qGreen(rgb);
                    blue += qBlue(rgb);
                }
            }
            const auto n = static_cast<std::uint32_t>(lastRow - firstRow + 1)
                         * static_cast<std::uint32_t>(endColumn - firstColumn + 1);
            line[reduced] =
                qRgb(static_cast<int>((red + n / 2) / n), static_cast<int>((green + n / 2) / n),
                     static_cast<int>((blue + n / 2) / n));
        }
    }

    // The model's cell of grid row r, which its Cells may hold from firstRow_ on.
    const float* CellAt(int r, int c) const
    {
        const std::uint32_t at =
            model_.Cells[std::size_t(r - firstRow_) * std::size_t(model_.GridColumns())
                         + std::size_t(c)];
        return at == kEmptyCell ? nullptr : model_.Values.data() + at;
    }

    // The colour of one cell inside the grid, as the full picture paints it.
    QRgb CellRgb(const float* cell, QRgb empty, ColourCache& cache) const
    {
        if (!cell)
            return empty;
        const float a = cell[slot_];
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(a);
        if (!cache.valid || bits != cache.bits) {
            cache.rgb = noDataRule_.Marks(a)       ? empty
                      : steps_ && std::isfinite(a) ? steps_->Of(a, cache.step)
                                                   : ColourOf(a);
            cache.bits = bits;
            cache.valid = true;
        }
        return cache.rgb;
    }

    QRgb ColourOf(float a) const
    {
        return RgbOfColorValue(ColorOfFraction(view_.ColorScaleIndex, fractionOf_(a)));
    }

    // The bar shows the whole scale; a span of 0 gives NaN, which the lookup
    // takes as the first stop.
    void BarRow(QRgb* line) const
    {
        std::fill(line, line + width_, kWhite);
        const long double span = static_cast<long double>(layout_.BarRight) - layout_.BarLeft;
        const int last = std::min<std::int64_t>(layout_.BarRight, width_ - 1);
        for (int x = std::max(layout_.BarLeft, 0); x <= last; ++x) {
            float u = static_cast<float>(static_cast<long double>(x - layout_.BarLeft) / span);
            if (view_.Inverted)
                u = static_cast<float>(1.0L - u);
            line[x] = RgbOfColorValue(ColorOfFraction(view_.ColorScaleIndex, u));
        }
    }

    // Ticks where the range's bottom and top colours stand on the bar.
    void TickRow(QRgb* line) const
    {
        std::fill(line, line + width_, kWhite);
        for (const std::int64_t x : {std::int64_t{layout_.BarLeft} + layout_.TickOffset,
                                     std::int64_t{layout_.BarRight} - layout_.TickOffset}) {
            if (x >= 0 && x < width_)
                line[x] = kBlack;
        }
    }

    const MapModel& model_;
    int firstRow_; // the grid row the model's Cells start with
    const ViewSettings& view_;
    const PictureLayout& layout_;
    int p_;
    int slot_;   // p_'s place among a cell's values kept
    CellFractions fractionOf_;
    uchar* bits_;
    qsizetype stride_;
    std::int64_t width_;
    std::int64_t top_; // the picture's row that the image's first row holds
    PictureGrid grid_;
    std::int64_t s_;
    std::int64_t barTop_;
    std::int64_t tickTop_;
    std::int64_t labelTop_;
    QRgb noData_;
    NoDataSettings noDataRule_;   // a copy: the loop reads it beside its own state
    std::optional<ColourSteps> steps_; // for a picture of many cells
};

// Finding the colour steps costs about as much as looking up some ten
// thousand cells one by one; a grid of a million cells or more repays it.
constexpr std::int64_t kStepsFromCells = std::int64_t{1} << 20;

// Rows a band: several bands a thread so that one slow band (a dense part of
// the grid) does not hold up the rest, each of whole cell rows and of some
// thousands of pixels at least.
std::int64_t BandHeight(const PictureLayout& layout, std::int64_t s, int threads, int bandRows)
{
    if (bandRows > 0)
        return bandRows;
    if (threads <= 1)
        return layout.Height;
    constexpr std::int64_t kMinBandPixels = std::int64_t{1} << 16;
    const std::int64_t minRows = (kMinBandPixels + layout.Width - 1) / std::max(layout.Width, 1);
    std::int64_t rows = std::max<std::int64_t>(minRows, (layout.Height + 4 * threads - 1) / (4 * threads));
    rows = (rows + s - 1) / s * s;
    return std::max<std::int64_t>(rows, 1);
}

// Bands are taken in turn by the pool's threads and the calling thread; a
// thread the system will not start leaves its share to the others.
void DrawInBands(const PictureRows& rows, std::int64_t first, std::int64_t end,
                 std::int64_t bandHeight, int threads)
{
    const std::int64_t bands = (end - first + bandHeight - 1) / bandHeight;
    WorkerPool pool(static_cast<int>(std::min<std::int64_t>(threads, bands)));
    pool.Run(static_cast<std::size_t>(bands), [&](std::size_t band) {
        const auto top = first + static_cast<std::int64_t>(band) * bandHeight;
        rows.Draw(top, std::min(end, top + bandHeight));
    });
}

PictureLabels LabelsOf(const MapModel& model, const ViewSettings& view, const PictureLayout& layout,
                       int rowsHeld);

} // namespace

int DefaultDrawThreads()
{
    return DefaultThreadCount();
}

PictureLayout ComputePictureLayout(const MapModel& model, const ViewSettings& view)
{
    return LayoutOf(PictureExtent(model, view), view.CentralPercent);
}

PictureLabels ComputePictureLabels(const MapModel& model, const ViewSettings& view,
                                   const PictureLayout& layout)
{
    return LabelsOf(model, view, layout, model.GridRows());
}

namespace {

PictureLabels LabelsOf(const MapModel& model, const ViewSettings& view, const PictureLayout& layout,
                       int rowsHeld)
{
    if (!GridProblem(model, view).isEmpty() || !ContentProblem(model, view, rowsHeld).isEmpty())
        return {};
    float bottom = view.RangeBottom;
    float top = view.RangeTop;
    if (!view.FixedRange) {
        const int p = model.MapValueIndex[view.CurrentMap];
        bottom = model.VarMinimum[p];
        top = model.VarMaximum[p];
    }
    const PictureGrid grid = PictureGridOf(model, view);
    const std::int64_t labelTop = (std::int64_t{grid.MaxRow} + 7) * grid.Scale;
    const std::int64_t leftTick = std::int64_t{layout.BarLeft} + layout.TickOffset;
    const std::int64_t rightTick = std::int64_t{layout.BarRight} - layout.TickOffset;
    const std::int64_t lastColumn = std::int64_t{layout.Width} - 1;

    PictureLabels labels;
    labels.Bottom.Text = LabelText(bottom);
    labels.Bottom.Width = PictureTextWidth(labels.Bottom.Text);
    labels.Bottom.Left = ToInt(std::max<std::int64_t>(0, leftTick - labels.Bottom.Width / 2));
    labels.Bottom.Top = ToInt(labelTop);

    labels.Top.Text = LabelText(top) + view.UnitText;
    labels.Top.Width = PictureTextWidth(labels.Top.Text);
    const std::int64_t half = labels.Top.Width / 2;
    labels.Top.Left = ToInt(rightTick + half > lastColumn ? lastColumn - labels.Top.Width : rightTick - half);
    labels.Top.Top = ToInt(labelTop);
    return labels;
}

} // namespace

PictureGrid PictureGridOf(const MapModel& model, const ViewSettings& view)
{
    PictureGrid grid;
    grid.MaxColumn = model.MaxColumn;
    grid.MaxRow = model.MaxRow;
    grid.Scale = view.PixelScale;
    if (IsPixelReduction(view.PixelReduction)) {
        grid.Reduction = view.PixelReduction;
        grid.Scale = 1;
        grid.MaxColumn = static_cast<int>(ReducedMax(model.MaxColumn, grid.Reduction));
        grid.MaxRow = static_cast<int>(ReducedMax(model.MaxRow, grid.Reduction));
    }
    return grid;
}

QString PixelScaleText(int pixelScale, int pixelReduction)
{
    return pixelReduction > 1 ? QStringLiteral("1/%1").arg(pixelReduction)
                              : QString::number(pixelScale);
}

std::optional<QString> PictureSizeProblem(const MapModel& model, int pixelScale, int pixelReduction)
{
    ViewSettings view;
    view.PixelScale = pixelScale;
    view.PixelReduction = pixelReduction;
    const Extent extent = PictureExtent(model, view);
    if (Allocatable(extent))
        return std::nullopt;
    return TooLargeMessage(extent);
}

int LargestFittingPixelScale(const MapModel& model, int pixelScale)
{
    for (int s = pixelScale; s >= 1; --s) {
        if (!PictureSizeProblem(model, s))
            return s;
    }
    return 0;
}

bool DrawMapPicture(const MapModel& model, const ViewSettings& view, QImage& picture, QString* error)
{
    return DrawMapPicture(model, view, picture, error, DrawOptions{});
}

bool DrawMapPicture(const MapModel& model, const ViewSettings& view, QImage& picture, QString* error,
                    const DrawOptions& options)
{
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (const QString problem = GridProblem(model, view); !problem.isEmpty())
        return fail(problem);
    const Extent extent = PictureExtent(model, view);
    if (!Allocatable(extent))
        return fail(TooLargeMessage(extent));
    if (const QString problem = ContentProblem(model, view); !problem.isEmpty())
        return fail(problem);
    // A picture of the same size that nothing else shares is drawn over in
    // place: every pixel is set anew, nothing below can fail, and a run of
    // pictures of one size never holds two of them.
    QImage image;
    if (!picture.isNull() && picture.isDetached() && picture.format() == QImage::Format_RGB32
        && picture.width() == extent.Width && picture.height() == extent.Height) {
        image = std::move(picture);
    } else {
        image = NewBitmap(static_cast<int>(extent.Width), static_cast<int>(extent.Height));
        if (image.isNull())
            return fail(TooLargeMessage(extent));
    }

    const PictureLayout layout = LayoutOf(extent, view.CentralPercent);
    const std::int64_t stepsFrom =
        options.stepsFromCells > 0 ? options.stepsFromCells : kStepsFromCells;
    const PictureRows rows(model, view, layout, image,
                           std::int64_t{model.GridRows()} * model.GridColumns() >= stepsFrom);
    const int threads = options.threads > 0 ? std::min(options.threads, kMaxDrawThreads)
                                            : DefaultDrawThreads();
    DrawInBands(rows, 0, layout.Height,
                BandHeight(layout, PictureGridOf(model, view).Scale, threads, options.bandRows),
                threads);

    const PictureLabels labels = ComputePictureLabels(model, view, layout);
    DrawPictureText(image, labels.Bottom.Left, labels.Bottom.Top, labels.Bottom.Text);
    DrawPictureText(image, labels.Top.Left, labels.Top.Top, labels.Top.Text);

    picture = std::move(image);
    return true;
}

std::optional<QString> StreamedPictureProblem(const MapModel& model, const ViewSettings& view)
{
    if (const QString problem = GridProblem(model, view); !problem.isEmpty())
        return problem;
    const Extent extent = PictureExtent(model, view);
    if (!Streamable(extent))
        return QStringLiteral("The picture of %1 x %2 pixels is too large to draw.")
            .arg(extent.Width)
            .arg(extent.Height);
    if (const QString problem = ContentProblem(model, view); !problem.isEmpty())
        return problem;
    return std::nullopt;
}

QSize StreamedPictureSize(const MapModel& model, const ViewSettings& view)
{
    const PictureLayout layout = LayoutOf(PictureExtent(model, view), view.CentralPercent, true);
    return QSize(layout.Width, layout.Height);
}

bool DrawMapPictureBand(const MapModel& model, const ViewSettings& view, QImage& band, int top,
                        QString* error, const DrawOptions& options)
{
    return DrawMapPictureBandOfRows(model, 0, view, band, top, error, options);
}

std::pair<int, int> GridRowsOfPictureRows(const MapModel& model, const ViewSettings& view, int top,
                                          int count)
{
    const PictureGrid grid = PictureGridOf(model, view);
    const std::int64_t s = std::max(grid.Scale, 1);
    const std::int64_t gridEnd = GridHeight(grid.MaxRow, s);
    const std::int64_t first = std::max<std::int64_t>(top, 0);
    const std::int64_t end = std::min<std::int64_t>(std::int64_t{top} + count, gridEnd);
    if (first >= end)
        return {1, 0};
    const int q0 = int(first / s), q1 = int((end - 1) / s);
    if (grid.Reduction <= 1)
        return {q0, q1};
    // A reduced row stands for k model rows; its margin rows read none.
    const int k = grid.Reduction;
    const int r0 = std::max(q0, 1), r1 = std::min(q1, grid.MaxRow - 1);
    if (r0 > r1)
        return {1, 0};
    return {(r0 - 1) * k + 1, std::min(r1 * k, model.MaxRow - 1)};
}

bool DrawMapPictureBandOfRows(const MapModel& model, int firstRow, const ViewSettings& view,
                              QImage& band, int top, QString* error, const DrawOptions& options)
{
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (const QString problem = GridProblem(model, view); !problem.isEmpty())
        return fail(problem);
    const Extent extent = PictureExtent(model, view);
    if (!Streamable(extent))
        return fail(QStringLiteral("The picture of %1 x %2 pixels is too large to draw.")
                        .arg(extent.Width)
                        .arg(extent.Height));
    const std::size_t gridColumns = std::size_t(model.GridColumns());
    const int rowsHeld = int(model.Cells.size() / gridColumns);
    if (const QString problem = ContentProblem(model, view, rowsHeld); !problem.isEmpty())
        return fail(problem);
    const PictureLayout layout = LayoutOf(extent, view.CentralPercent, true);
    if (band.isNull() || band.format() != QImage::Format_RGB32 || band.width() != layout.Width
        || top < 0 || top >= layout.Height)
        return fail(QStringLiteral("The band does not fit the picture."));
    const auto [needFirst, needLast] = GridRowsOfPictureRows(model, view, top, band.height());
    if (needFirst <= needLast && (needFirst < firstRow || needLast >= firstRow + rowsHeld))
        return fail(QStringLiteral("The band's rows are not those the model holds."));
    const std::int64_t end =
        std::min<std::int64_t>(layout.Height, std::int64_t{top} + band.height());
    const std::int64_t stepsFrom =
        options.stepsFromCells > 0 ? options.stepsFromCells : kStepsFromCells;
    const PictureRows rows(model, view, layout, band,
                           std::int64_t{model.GridRows()} * model.GridColumns() >= stepsFrom, top,
                           firstRow);
    const int threads =
        options.threads > 0 ? std::min(options.threads, kMaxDrawThreads) : DefaultDrawThreads();
    DrawInBands(rows, top, end,
                BandHeight(layout, PictureGridOf(model, view).Scale, threads, options.bandRows),
                threads);
    // The labels' rows are drawn as in the whole picture, shifted to the band.
    const PictureLabels labels = LabelsOf(model, view, layout, rowsHeld);
    if (labels.Bottom.Top < end && labels.Bottom.Top + layout.TextHeight > top) {
        DrawPictureText(band, labels.Bottom.Left, labels.Bottom.Top - top, labels.Bottom.Text);
        DrawPictureText(band, labels.Top.Left, labels.Top.Top - top, labels.Top.Text);
    }
    return true;
}

struct CellColours::Rule {
    Rule(const ViewSettings& view, float minimum, float maximum)
        : view_(view), fractionOf_(view, minimum, maximum),
          empty_(RgbOfColorValue(view.NoData.Color)),
          steps_(fractionOf_.Ordered() ? ColourSteps([this](float a) {
              const float x = fractionOf_(a);
              return std::uint64_t{
                         static_cast<std::uint32_t>(ColorStepOfFraction(view_.ColorScaleIndex, x))}
                      << 32
                   | RgbOfColorValue(ColorOfFraction(view_.ColorScaleIndex, x));
          })
                                       : std::optional<ColourSteps>())
    {
        if (steps_ && !steps_->Usable())
            steps_.reset();
    }

    // As PictureRows::CellRgb takes it for a cell with values.
    QRgb Of(float a, ColourSteps::Near& near) const
    {
        if (view_.NoData.Marks(a))
            return empty_;
        if (steps_ && std::isfinite(a))
            return steps_->Of(a, near);
        return RgbOfColorValue(ColorOfFraction(view_.ColorScaleIndex, fractionOf_(a)));
    }

    ViewSettings view_;
    CellFractions fractionOf_;
    QRgb empty_;
    std::optional<ColourSteps> steps_;
};

CellColours::CellColours(const ViewSettings& view, float minimum, float maximum)
    : rule_(std::make_unique<Rule>(view, minimum, maximum))
{
}

CellColours::~CellColours() = default;

void CellColours::Paint(const float* values, std::size_t count, QRgb* out) const
{
    std::uint32_t lastBits = 0;
    QRgb last = 0;
    bool known = false;
    ColourSteps::Near near;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(values[i]);
        if (!known || bits != lastBits) {
            last = rule_->Of(values[i], near);
            lastBits = bits;
            known = true;
        }
        out[i] = last;
    }
}

QString TrimNumberText(const QString& text)
{
    QString trimmed = text;
    while (trimmed.endsWith(QLatin1Char('0')))
        trimmed.chop(1);
    // The number text carries the locale's separator; the point is always taken.
    const QString point = QLocale::system().decimalPoint();
    if (trimmed.endsWith(QLatin1Char('.')) || (!point.isEmpty() && trimmed.endsWith(point)))
        trimmed.chop(1);
    qsizetype blanks = 0;
    while (blanks < trimmed.size() && trimmed.at(blanks) == QLatin1Char(' '))
        ++blanks;
    return trimmed.mid(blanks);
}

} // namespace tv

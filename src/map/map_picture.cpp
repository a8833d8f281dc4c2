#include "map/map_picture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <QLocale>

#include "map/color_scales.h"
#include "map/picture_size.h"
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
    Extent extent;
    extent.TextHeight = PictureTextHeight();
    extent.Width = PictureWidth(model.MaxColumn, view.PixelScale);
    extent.Height = PictureHeight(model.MaxRow, view.PixelScale, extent.TextHeight);
    extent.GridHeight = GridHeight(model.MaxRow, view.PixelScale);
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
    return {};
}

// The model and view must agree before a single cell is read.
QString ContentProblem(const MapModel& model, const ViewSettings& view)
{
    if (model.Cells.size() != std::size_t(model.GridRows()) * std::size_t(model.GridColumns()))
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

QString LabelText(float value)
{
    return TrimNumberText(FormatFixed(value, 6, 7));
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

class PixelRows {
public:
    explicit PixelRows(QImage& image)
        : bits_(image.bits()), stride_(image.bytesPerLine()), width_(image.width()),
          height_(image.height())
    {
    }
    // Columns [x0, x1) of rows [y0, y1), clipped to the image.
    void Fill(std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1, QRgb rgb)
    {
        x0 = std::max<std::int64_t>(x0, 0);
        x1 = std::min<std::int64_t>(x1, width_);
        y0 = std::max<std::int64_t>(y0, 0);
        y1 = std::min<std::int64_t>(y1, height_);
        for (std::int64_t y = y0; y < y1; ++y) {
            auto* line = reinterpret_cast<QRgb*>(bits_ + y * stride_);
            std::fill(line + x0, line + std::max(x0, x1), rgb);
        }
    }

private:
    uchar* bits_;
    qsizetype stride_;
    std::int64_t width_;
    std::int64_t height_;
};

PictureLayout LayoutOf(const Extent& extent, int centralPercent)
{
    PictureLayout layout;
    layout.TextHeight = extent.TextHeight;
    if (Allocatable(extent)) {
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

} // namespace

PictureLayout ComputePictureLayout(const MapModel& model, const ViewSettings& view)
{
    return LayoutOf(PictureExtent(model, view), view.CentralPercent);
}

PictureLabels ComputePictureLabels(const MapModel& model, const ViewSettings& view,
                                   const PictureLayout& layout)
{
    if (!GridProblem(model, view).isEmpty() || !ContentProblem(model, view).isEmpty())
        return {};
    float bottom = view.RangeBottom;
    float top = view.RangeTop;
    if (!view.FixedRange) {
        const int p = model.MapValueIndex[view.CurrentMap];
        bottom = model.VarMinimum[p];
        top = model.VarMaximum[p];
    }
    const std::int64_t labelTop = (std::int64_t{model.MaxRow} + 7) * view.PixelScale;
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

bool DrawMapPicture(const MapModel& model, const ViewSettings& view, QImage& picture, QString* error)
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
    QImage image = NewBitmap(static_cast<int>(extent.Width), static_cast<int>(extent.Height));
    if (image.isNull())
        return fail(TooLargeMessage(extent));
    image.fill(qRgb(255, 255, 255));

    const std::int64_t s = view.PixelScale;
    const std::int64_t M = model.MaxRow;
    const int p = model.MapValueIndex[view.CurrentMap];
    const int e = view.CentralPercent;
    const CellFractions fractionOf(view, model.VarMinimum[p], model.VarMaximum[p]);
    PixelRows pixels(image);

    // The grid: one colour per cell, set on its s by s square. A run of
    // cells with the very same value (same bits) reuses the colour just
    // worked out for it.
    std::uint32_t lastBits = 0;
    QRgb lastRgb = 0;
    bool haveLast = false;
    for (int q = model.MaxRow; q >= 0; --q) {
        for (int c = 0; c <= model.MaxColumn; ++c) {
            const float* cell = model.Cell(q, c);
            if (!cell)
                continue;
            const float a = cell[p - 1];
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(a);
            if (!haveLast || bits != lastBits) {
                lastRgb = RgbOfColorValue(ColorOfFraction(view.ColorScaleIndex, fractionOf(a)));
                lastBits = bits;
                haveLast = true;
            }
            pixels.Fill(c * s, c * s + s, q * s, q * s + s, lastRgb);
        }
    }

    // The bar shows the whole scale; a span of 0 gives NaN, which the lookup
    // takes as the first stop.
    const PictureLayout layout = LayoutOf(extent, e);
    const long double span = static_cast<long double>(layout.BarRight) - layout.BarLeft;
    for (int x = layout.BarLeft; x <= layout.BarRight; ++x) {
        float u = static_cast<float>(static_cast<long double>(x - layout.BarLeft) / span);
        if (view.Inverted)
            u = static_cast<float>(1.0L - u);
        const QRgb rgb = RgbOfColorValue(ColorOfFraction(view.ColorScaleIndex, u));
        pixels.Fill(x, x + 1, (M + 1) * s, (M + 6) * s, rgb);
    }

    // Ticks where the range's bottom and top colours stand on the bar.
    const QRgb black = qRgb(0, 0, 0);
    const std::int64_t leftTick = std::int64_t{layout.BarLeft} + layout.TickOffset;
    const std::int64_t rightTick = std::int64_t{layout.BarRight} - layout.TickOffset;
    for (std::int64_t row = (M + 6) * s; row < (M + 7) * s; ++row) {
        pixels.Fill(leftTick, leftTick + 1, row, row + 1, black);
        pixels.Fill(rightTick, rightTick + 1, row, row + 1, black);
    }

    const PictureLabels labels = ComputePictureLabels(model, view, layout);
    DrawPictureText(image, labels.Bottom.Left, labels.Bottom.Top, labels.Bottom.Text);
    DrawPictureText(image, labels.Top.Left, labels.Top.Top, labels.Top.Text);

    picture = std::move(image);
    return true;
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

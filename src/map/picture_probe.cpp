#include "map/picture_probe.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "map/picture_size.h"
#include "platform/number_text.h"
#include "platform/text_decoding.h"

namespace tv {

namespace {

// The model and view agree enough to say what a pixel shows.
bool Probeable(const MapModel& model, const ViewSettings& view)
{
    if (model.MaxColumn < 1 || model.MaxRow < 1 || view.PixelScale < 1)
        return false;
    if (view.PixelReduction != 1
        && (!IsPixelReduction(view.PixelReduction) || view.PixelScale != 1))
        return false;
    if (model.Cells.size() != std::size_t(model.GridRows()) * std::size_t(model.GridColumns()))
        return false;
    if (view.CurrentMap < 1 || view.CurrentMap > model.VarCount
        || std::size_t(view.CurrentMap) >= model.MapValueIndex.size())
        return false;
    const int p = model.MapValueIndex[view.CurrentMap];
    return p >= 1 && p <= model.VarCount && std::size_t(p) < model.VarMinimum.size()
        && std::size_t(p) < model.VarMaximum.size();
}

// The range the picture is drawn under, on the labels' scale.
void RangeInForce(const MapModel& model, const ViewSettings& view, long double& bottom,
                  long double& top)
{
    if (view.FixedRange) {
        bottom = view.RangeBottom;
        top = view.RangeTop;
        return;
    }
    const int p = model.MapValueIndex[view.CurrentMap];
    bottom = model.VarMinimum[p];
    top = model.VarMaximum[p];
}

// Inverts the drawing: bar column x shows the colour of fraction u (u, or
// 1 - u when inverted), and a cell shows fraction e * v / 100 + (1 - e/100) / 2
// of its normalised value v (1 - v when inverted). Inversion turns both
// round, so the column stands for v = (t - (1 - e/100) / 2) * 100 / e with t
// the column's place along the bar, whichever way the scale runs.
PictureProbe ProbeBar(const MapModel& model, const ViewSettings& view, const PictureLayout& layout,
                      int x)
{
    PictureProbe probe;
    const long double span = static_cast<long double>(layout.BarRight) - layout.BarLeft;
    if (span <= 0 || x < layout.BarLeft || x > layout.BarRight)
        return probe;
    probe.Where = PictureProbe::Place::Bar;
    long double bottom = 0;
    long double top = 0;
    RangeInForce(model, view, bottom, top);

    // The column's place as the drawing rounds it.
    const long double t = static_cast<float>((x - layout.BarLeft) / span);
    const long double e = view.CentralPercent;
    const long double offset = (1.0L - e / 100.0L) / 2.0L;
    if (e <= 0) {
        // The whole range sits on the middle of the bar.
        probe.BarSide = t < 0.5L ? PictureProbe::Side::Below
                      : t > 0.5L ? PictureProbe::Side::Above
                                 : PictureProbe::Side::Within;
        probe.BarValue = probe.BarSide == PictureProbe::Side::Above ? top : bottom;
        return probe;
    }
    // The ticks mark the range's ends: between them the bar reads the range,
    // beyond them colours no cell of the range takes.
    const long double v = (t - offset) * 100.0L / e;
    probe.BarStep = std::fabs(top - bottom) * 100.0L / (span * e);
    if (x < layout.BarLeft + layout.TickOffset) {
        probe.BarSide = PictureProbe::Side::Below;
        probe.BarValue = bottom;
    } else if (x > layout.BarRight - layout.TickOffset) {
        probe.BarSide = PictureProbe::Side::Above;
        probe.BarValue = top;
    } else {
        probe.BarValue = bottom + std::clamp(v, 0.0L, 1.0L) * (top - bottom);
    }
    return probe;
}

// A bar value with as many decimals as one column of the bar resolves.
QString BarValueText(long double value, long double step)
{
    if (!(step > 0) || !std::isfinite(step))
        return FormatGeneral15(value);
    const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step))), 0, 15);
    QString text = FormatFixed(value, decimals, 0);
    if (decimals > 0) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (!text.isEmpty() && !text.back().isDigit())
            text.chop(1);   // the decimal separator, whichever the locale uses
    }
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("0");
    return text;
}

// A cell's value as the file gave it, as far as a float keeps it: the
// shortest decimal that reads back as the same float (0.1, not
// 0.100000001490116), in the general 15-digit format.
QString ValueAsRead(float value)
{
    char digits[64];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    long double shortest = value;
    std::from_chars(digits, written.ptr, shortest);
    return FormatGeneral15(shortest);
}

QString LabelText(long double value)
{
    return TrimNumberText(FormatFixed(static_cast<float>(value), 6, 7));
}

} // namespace

PictureProbe ProbePicture(const MapModel& model, const ViewSettings& view, int x, int y)
{
    if (!Probeable(model, view))
        return {};
    const PictureLayout layout = ComputePictureLayout(model, view);
    if (layout.Width <= 0 || x < 0 || y < 0 || x >= layout.Width || y >= layout.Height)
        return {};
    const PictureGrid grid = PictureGridOf(model, view);
    const std::int64_t s = grid.Scale;

    if (y < layout.GridHeight) {
        int c = static_cast<int>(x / s);
        int r = static_cast<int>(y / s);
        // Rows 0 and MaxRow and columns 0 and MaxColumn are the margin.
        if (c < 1 || c >= grid.MaxColumn || r < 1 || r >= grid.MaxRow)
            return {};
        // A pixel of a reduced picture stands for a block of cells: it
        // reads the block's first, top left, cell.
        c = (c - 1) * grid.Reduction + 1;
        r = (r - 1) * grid.Reduction + 1;
        PictureProbe probe;
        probe.Where = PictureProbe::Place::Cell;
        probe.Column = c;
        probe.Row = r;
        const int slot = model.ValueSlot(model.MapValueIndex[view.CurrentMap]);
        if (const float* cell = model.Cell(r, c); cell && slot >= 0) {
            probe.Value = cell[slot];
            probe.HasData = !view.NoData.Marks(probe.Value);
        }
        return probe;
    }
    const std::int64_t barTop = (std::int64_t{grid.MaxRow} + 1) * s;
    if (y >= barTop && y < barTop + 5 * s)
        return ProbeBar(model, view, layout, x);
    return {};
}

QString ProbeText(const MapModel& model, const ViewSettings& view, const PictureProbe& probe)
{
    if (probe.Where == PictureProbe::Place::Nothing || view.CurrentMap < 1
        || std::size_t(view.CurrentMap) >= model.MapNames.size())
        return {};
    const QString name = TextOfBytes(model.MapNames[view.CurrentMap]);
    if (probe.Where == PictureProbe::Place::Cell) {
        QString value = probe.HasData ? ValueAsRead(probe.Value) : QStringLiteral("no data");
        // With a multiplier in force the bar reads values after it: the
        // same value is shown on that scale too, worked out as the picture does.
        if (probe.HasData && view.FixedRange && view.Multiplier != 1.0f) {
            const long double scaled = static_cast<long double>(probe.Value) * view.Multiplier;
            value += QStringLiteral(" (x %1 = %2)")
                         .arg(ValueAsRead(view.Multiplier), ValueAsRead(static_cast<float>(scaled)));
        }
        return QStringLiteral("Column %1, row %2, %3: %4").arg(probe.Column).arg(probe.Row).arg(name, value);
    }
    QString value;
    switch (probe.BarSide) {
    case PictureProbe::Side::Within:
        value = BarValueText(probe.BarValue, probe.BarStep);
        break;
    case PictureProbe::Side::Below:
        value = QStringLiteral("below the range bottom ") + LabelText(probe.BarValue);
        break;
    case PictureProbe::Side::Above:
        value = QStringLiteral("above the range top ") + LabelText(probe.BarValue);
        break;
    }
    return QStringLiteral("Color bar, %1: %2").arg(name, value);
}

} // namespace tv

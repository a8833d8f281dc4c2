/*
 * Draws a picture into part of an image at a given zoom, from tables worked out beforehand that
 * say which picture pixels each screen pixel takes. MakeScaleTaps makes such a table for one axis,
 * so a draw needs two, across and down; the taps of pixel i run from First[i] up to First[i + 1].
 * DrawScaledBand copies pixels when both tables are marked Single, averages otherwise, and may
 * share the rows among threads. Choosing the next zoom from a fixed ladder stands apart from the
 * drawing.
 */
#include "main_window/view_scaling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "map/worker_pool.h"

namespace tv {

namespace {
constexpr QRgb kWhite = 0xFFFFFFFFu;
// Rounding noise in the edges of a screen pixel, far below what a colour shows.
constexpr double kEdgeSlack = 1e-9;
} // namespace

// The zoom divides, so it must be above zero; scroll counts screen pixels. At zoom 0.5, block 1
// and no scroll, pixel 0 covers 0 to 2 and takes picture pixels 0 and 1 with weight 0.5 each.
ScaleTaps MakeScaleTaps(int count, int length, int block, double zoom, double scroll)
{
    ScaleTaps taps;
    taps.First.reserve(static_cast<std::size_t>(std::max(count, 0)) + 1);
    block = std::max(block, 1);
    const int blocks = length > 0 ? (length + block - 1) / block : 0;
    for (int i = 0; i < count; ++i) {
        taps.First.push_back(static_cast<int>(taps.Taps.size()));
        const double a = (i + scroll) / zoom;
        if (zoom >= 1.0) {
            // Without the slack, a quotient of 2.9999999999 that should be 3 would floor to 2 and
            // show the wrong picture pixel.
            const double p = std::floor(a + kEdgeSlack);
            if (p >= 0 && p < length)
                taps.Taps.push_back({static_cast<int>(p), 1.0f});
            else
                taps.Single = false;
            continue;
        }
        const double b = (i + 1 + scroll) / zoom;
        const int firstBlock = std::max(0, static_cast<int>(std::floor(a / block)));
        // Taking 1 from the ceiling leaves out a block that starts where the pixel ends: with b =
        // 8 and block 4 the last is 1, not 2.
        const int lastBlock = std::min(blocks - 1, static_cast<int>(std::ceil(b / block)) - 1);
        taps.Single = false;
        for (int k = firstBlock; k <= lastBlock; ++k) {
            // A block's first pixel stands for the whole block, which is exact where the block has
            // one colour. With length 10, block 4, zoom 0.25 and no scroll, pixel 2 covers 8 to
            // 12, is cut at 10 and takes source 8 with weight 2 * 0.25 = 0.5.
            const double from = std::max(a, double(k) * block);
            const double to = std::min({b, double(k + 1) * block, double(length)});
            if (to - from > kEdgeSlack)
                taps.Taps.push_back({k * block, static_cast<float>((to - from) * zoom)});
        }
    }
    taps.First.push_back(static_cast<int>(taps.Taps.size()));
    return taps;
}

namespace {

// Rows are read and written as QRgb, so both images need a 32-bit format.
void DrawRowsSingle(const QImage& picture, int top, const ScaleTaps& across, const ScaleTaps& down,
                    QImage& target, QRect into, int from, int to)
{
    const int width = into.width();
    for (int j = from; j < to; ++j) {
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(into.top() + j)) + into.left();
        if (down.First[j + 1] == down.First[j]) {
            std::fill(out, out + width, kWhite);
            continue;
        }
        const auto* line = reinterpret_cast<const QRgb*>(
            picture.constScanLine(top + down.Taps[down.First[j]].Source));
        for (int i = 0; i < width; ++i)
            out[i] = across.First[i + 1] == across.First[i]
                       ? kWhite
                       : line[across.Taps[across.First[i]].Source];
    }
}

// Separable: each output row first sums its picture rows for every picture
// column the row's pixels take from, then each pixel sums its columns.
void DrawRowsAveraged(const QImage& picture, int top, const ScaleTaps& across,
                      const ScaleTaps& down, QImage& target, QRect into, int from, int to)
{
    const int width = into.width();
    // The picture columns in use, each once, and each tap's place among them.
    std::vector<int> columns;
    // Sources 0, 1, 1, 2 give columns 0, 1, 2 and places 0, 1, 1, 2, so a column shared by
    // neighbouring pixels is summed once a row.
    std::vector<int> place(across.Taps.size());
    for (std::size_t t = 0; t < across.Taps.size(); ++t) {
        const int source = across.Taps[t].Source;
        if (columns.empty() || columns.back() != source) {
            if (!columns.empty() && source < columns.back()) {
                // Taps always run left to right; this never happens, but a
                // search keeps it right if it did.
                const auto it = std::find(columns.begin(), columns.end(), source);
                if (it != columns.end()) {
                    place[t] = static_cast<int>(it - columns.begin());
                    continue;
                }
            }
            columns.push_back(source);
        }
        place[t] = static_cast<int>(columns.size()) - 1;
    }
    // A pixel's total weight across is the same in every row, so it is added up once.
    std::vector<float> across_weight(static_cast<std::size_t>(width), 0.0f);
    for (int i = 0; i < width; ++i)
        for (int u = across.First[i]; u < across.First[i + 1]; ++u)
            across_weight[static_cast<std::size_t>(i)] += across.Taps[u].Weight;
    std::vector<float> sums(columns.size() * 3);
    for (int j = from; j < to; ++j) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        float down_weight = 0.0f;
        for (int t = down.First[j]; t < down.First[j + 1]; ++t) {
            const float wy = down.Taps[t].Weight;
            down_weight += wy;
            const auto* line =
                reinterpret_cast<const QRgb*>(picture.constScanLine(top + down.Taps[t].Source));
            float* sum = sums.data();
            for (const int column : columns) {
                const QRgb c = line[column];
                sum[0] += wy * static_cast<float>(qRed(c));
                sum[1] += wy * static_cast<float>(qGreen(c));
                sum[2] += wy * static_cast<float>(qBlue(c));
                sum += 3;
            }
        }
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(into.top() + j)) + into.left();
        for (int i = 0; i < width; ++i) {
            float r = 0, g = 0, b = 0;
            for (int u = across.First[i]; u < across.First[i + 1]; ++u) {
                const float w = across.Taps[u].Weight;
                const float* sum =
                    sums.data() + 3 * static_cast<std::size_t>(place[static_cast<std::size_t>(u)]);
                r += w * sum[0];
                g += w * sum[1];
                b += w * sum[2];
            }
            // What lies beyond the picture is the white around it.
            const float white =
                255.0f
                * std::max(0.0f, 1.0f - down_weight * across_weight[static_cast<std::size_t>(i)]);
            const auto channel = [white](float v) {
                // A pixel half covered by black has white 127.5; adding 0.5 before the cut to an
                // integer rounds it to 128. The clamp catches float sums that end above 255.
                return std::clamp(static_cast<int>(v + white + 0.5f), 0, 255);
            };
            out[i] = qRgb(channel(r), channel(g), channel(b));
        }
    }
}

} // namespace

void DrawScaledBand(const QImage& picture, int top, const ScaleTaps& across, const ScaleTaps& down,
                    QImage& target, QRect into, WorkerPool* pool)
{
    into = into.intersected(target.rect());
    // The last pixel reads one entry past its own, so a table shorter than the pixels plus one
    // draws nothing.
    if (into.isEmpty() || static_cast<int>(across.First.size()) < into.width() + 1
        || static_cast<int>(down.First.size()) < into.height() + 1)
        return;
    const bool single = across.Single && down.Single;
    const auto drawRows = [&](int from, int to) {
        if (single)
            DrawRowsSingle(picture, top, across, down, target, into, from, to);
        else
            DrawRowsAveraged(picture, top, across, down, target, into, from, to);
    };
    const int height = into.height();
    if (!pool || pool->Threads() == 1 || height < 16) {
        drawRows(0, height);
        return;
    }
    // A few bands a thread, so a band of heavier rows does not hold up the rest.
    const int bands = std::min(height, pool->Threads() * 4);
    pool->Run(static_cast<std::size_t>(bands), [&](std::size_t band) {
        // Each band starts where the one before ends, so no row is missed or drawn twice. 100 rows
        // in 12 bands give 0 to 8, 8 to 16 and, at the end, 91 to 100.
        const int from = static_cast<int>(std::int64_t{height} * static_cast<int>(band) / bands);
        const int to =
            static_cast<int>(std::int64_t{height} * (static_cast<int>(band) + 1) / bands);
        drawRows(from, to);
    });
}

// The tolerance keeps a zoom that is off a step by rounding from getting that step again. Up from
// 0.4 gives 1/2 and up from 1 gives 2; a direction of 0 or less goes down, from 1 to 1/2. With no
// further step, the end one is returned.
double NextZoomStep(double zoom, int direction)
{
    static constexpr std::array<double, 15> kSteps = {1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4,
                                                      1.0 / 3,  1.0 / 2,  1.0,     2,       3,
                                                      4,        6,        8,       12,      16};
    constexpr double kSame = 1e-6;
    if (direction > 0) {
        for (const double step : kSteps)
            if (step > zoom * (1 + kSame))
                return step;
        return kSteps.back();
    }
    for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it)
        if (*it < zoom * (1 - kSame))
            return *it;
    return kSteps.front();
}

} // namespace tv

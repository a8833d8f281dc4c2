/*
 * Gathers the least and greatest scaled value over successive Take calls, then hands them out as a
 * float range and as name text. Each Take only widens the span held in the object, so Range is
 * read after the last one.
 */
#include "batch/batch_frames.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "batch/batch_names.h"

namespace tv {

void ValueSpan::Take(const MapModel& model, const std::vector<int>& items, float factor,
                     const NoDataSettings& noData)
{
    std::vector<std::size_t> kept;
    for (const int item : items) {
        if (item < 1 || std::size_t(item) >= model.MapValueIndex.size())
            continue;
        const int slot = model.ValueSlot(model.MapValueIndex[std::size_t(item)]);
        // Items sharing a slot are scanned once.
        if (slot >= 0 && std::find(kept.begin(), kept.end(), std::size_t(slot)) == kept.end())
            kept.push_back(std::size_t(slot));
    }
    if (kept.empty())
        return;
    // One pass over the cells, each cell's values of all the items at once.
    const double f = factor;
    const double largest = std::numeric_limits<float>::max();
    for (const std::uint32_t at : model.Cells) {
        if (at == kEmptyCell)
            continue;
        const float* cell = model.Values.data() + at;
        for (const std::size_t slot : kept) {
            const float value = cell[slot];
            if (noData.Marks(value))
                continue;
            // A product beyond a float would make the range endless.
            const double product = double(value) * f;
            // Negated so that a NaN product, such as infinity times 0, is skipped too.
            if (!(std::fabs(product) <= largest))
                continue;
            if (!any_) {
                // The first value sets both ends; otherwise the initial 0 would count, and 5 and 8
                // would give 0 to 8.
                least_ = greatest_ = product;
                any_ = true;
            } else if (product < least_) {
                least_ = product;
            } else if (product > greatest_) {
                greatest_ = product;
            }
        }
    }
}

FoundRange ValueSpan::Range() const
{
    FoundRange range;
    if (!any_)
        return range;
    range.Bottom = static_cast<float>(least_);
    range.Top = static_cast<float>(greatest_);
    // Compared after narrowing, so doubles that round to one float are widened too: 7 and 7 give 7
    // to 8.
    if (range.Top - range.Bottom == 0.0f)
        range.Top = range.Bottom + 1.0f;
    return range;
}

QString RangePartOf(const FoundRange& range)
{
    // Signs are lost: -20 and 20 give the same code.
    return NumberCode(range.Bottom) + NumberCode(range.Top);
}

} // namespace tv

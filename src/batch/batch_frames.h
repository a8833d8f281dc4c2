#pragma once
// What the frames of an animation share: the range RANGE=ALL finds, the
// least and greatest value times FACT over every frame's cells, taken in a
// first pass as each file is read.

#include <vector>

#include <QString>

#include "map/map_model.h"
#include "map/no_data.h"

namespace tv {

struct FoundRange {
    float Bottom = 0.0f;
    float Top = 1.0f;
};

class ValueSpan {
public:
    // The cells of `items` (map items of `model`) that hold data: not
    // marked by `noData` (NaN included), and whose value times `factor`
    // fits a 32-bit float.
    void Take(const MapModel& model, const std::vector<int>& items, float factor,
              const NoDataSettings& noData);
    bool Any() const { return any_; }
    // The least and greatest as 32-bit floats. A top equal to the bottom
    // becomes the bottom + 1, as a RANGE= with both the same; with no value
    // at all the range is 0 to 1.
    FoundRange Range() const;

private:
    bool any_ = false;
    // Each product of two floats is exact in a double.
    double least_ = 0.0;
    double greatest_ = 0.0;
};

// The range part of the output names for a range found: NumberCode of the
// bottom, then of the top.
QString RangePartOf(const FoundRange& range);

} // namespace tv

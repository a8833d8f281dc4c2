#pragma once
// A map model made from values in memory: a NumPy array of bands, each a
// grid of rows by columns, row 1 first. Every band is a value position and a
// map item, as a raster's bands are: a value that is NaN or infinite holds no
// data, a cell without data in any band is empty, and each range is the exact
// minimum and maximum of the valid values (equal ends become bottom ..
// bottom + 1). Plain C++.

#include <cstddef>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "map/map_model.h"

namespace tv::python {

struct ArrayShape {
    std::size_t bands = 0;
    std::size_t rows = 0;
    std::size_t columns = 0;
};

// `values` holds bands x rows x columns floats, C order; `names` one name a
// band (cut to the 35 bytes a map item name keeps, then trimmed). The model,
// or the message saying why the array cannot be one. With `keeper` (which
// keeps `values` alive, and which the model then holds), a single band's
// values are used where they lie: the model's Values are the array, every
// cell pointing at its own value, and cells without data are simply not
// pointed at. Several bands are copied, the model holding each cell's values
// side by side.
std::variant<MapModel, std::string> ModelOfArray(const float* values, const ArrayShape& shape,
                                                 const std::vector<std::string>& names,
                                                 std::shared_ptr<const void> keeper = nullptr);

// The first `bytes` bytes of a UTF-8 name or fewer, never half a character.
std::string CutName(const std::string& name, std::size_t bytes);

} // namespace tv::python

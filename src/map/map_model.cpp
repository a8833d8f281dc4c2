#include "map/map_model.h"

namespace tv {

void MapModel::Clear()
{
    // Assigning a fresh model frees the vectors' memory, which clear() would keep.
    *this = MapModel{};
}

} // namespace tv

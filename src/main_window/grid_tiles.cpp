/*
 * Paints a large grid from square tiles that are read on worker threads and kept up to a byte
 * budget. Paint picks a level of detail for the zoom, draws what is kept, with coarser tiles or
 * grey where the right ones are lacking, and passes the lacking ones to Want. Work reads them into
 * read_, and TakeRead moves them from there into the cache, after which TilesArrived calls for
 * another paint. The queues are shared under lock_; the cache and colours belong to the object's
 * own thread, and the readers never touch them.
 */
#include "main_window/grid_tiles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <QMetaObject>

#include "map/picture_size.h"

namespace tv {

namespace {
constexpr QRgb kWhite = 0xFFFFFFFFu;
// Where a tile is still being read: a grey no scale's colour is taken for.
constexpr QRgb kPending = 0xFFD4D4D4u;
// Rounding noise in the edges of a screen pixel, as the view's own scaling takes it.
constexpr double kEdgeSlack = 1e-9;
// Two screens of tiles at least, whatever the budget: less would read the
// tiles on show again at every paint.
constexpr std::uint64_t kLeastTileBytes = std::uint64_t{32} << 20;
} // namespace

// Half the given budget goes to tiles, but at least 32 MiB: 100 MiB gives 50, 40 MiB gives 32.
// info_ is read through source_, so source_ must be declared before it. The coarsest level doubles
// until neither side exceeds two tiles, which leaves at most four tiles unless the cap on the
// level stops it first.
GridTiles::GridTiles(std::shared_ptr<GridSource> source, std::uint64_t budgetBytes, Opener more,
                     int readers, QObject* parent)
    : QObject(parent), source_(std::move(source)), info_(source_->Info()),
      budget_(std::max(budgetBytes / 2, kLeastTileBytes)), more_(std::move(more))
{
    // The coarsest level holds the whole grid in a few tiles.
    while (coarsest_ < (1 << 20)
           && std::max(LevelColumns(coarsest_), LevelRows(coarsest_)) > 2 * kTile)
        coarsest_ *= 2;
    // Without an opener every thread would share the one source and wait for the others, so a
    // single reader is started.
    const int count = more_ ? std::clamp(readers, 1, 8) : 1;
    for (int i = 0; i < count; ++i)
        workers_.emplace_back([this, i] { Work(i); });
}

GridTiles::~GridTiles()
{
    {
        // Setting the flag under the lock keeps a reader from missing it just before it sleeps. A
        // read under way is waited for, as the readers use this object's members until they end.
        const std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void GridTiles::SetColouring(int band, const ViewSettings& view, float minimum, float maximum)
{
    band_ = std::clamp(band, 1, std::max(info_.Bands, 1));
    colours_ = std::make_unique<CellColours>(view, minimum, maximum);
    // Raising the generation makes each kept tile's colours stale at once. They are worked out
    // again when the tile is next painted; its values need no new reading.
    ++generation_;
}

bool GridTiles::ReadTile(GridSource& source, const Key& key, Tile& tile, std::string* error)
{
    // Tile numbers times the span are worked out in 64 bits, because the far edge of the last tile
    // can lie well beyond the grid and past the range of int.
    const std::int64_t span = std::int64_t{kTile} * key.Level;
    const int col0 = static_cast<int>(key.X * span);
    const int row0 = static_cast<int>(key.Y * span);
    const int cols = static_cast<int>(std::min<std::int64_t>(info_.Columns, col0 + span) - col0);
    const int rows = static_cast<int>(std::min<std::int64_t>(info_.Rows, row0 + span) - row0);
    if (cols <= 0 || rows <= 0)
        return false;
    tile.Where = key;
    // Rounded up, so cells left over at the edge still get a column: 10 cells at level 4 give (10
    // + 3) / 4 = 3 columns, the last for only two cells.
    tile.Width = (cols + key.Level - 1) / key.Level;
    tile.Height = (rows + key.Level - 1) / key.Level;
    tile.Values.assign(static_cast<std::size_t>(tile.Width) * tile.Height, 0.0f);
    return source.ReadWindow(key.Band, col0, row0, cols, rows, tile.Width, tile.Height,
                             tile.Values.data(), error);
}

GridTiles::Tile* GridTiles::Kept(const Key& key)
{
    const auto found = index_.find(key);
    if (found == index_.end())
        return nullptr;
    // Moving the tile to the front marks it as the most recently used. splice moves the list node
    // itself, so the iterators in index_ stay valid.
    tiles_.splice(tiles_.begin(), tiles_, found->second);
    return &*found->second;
}

const QRgb* GridTiles::ColoursOf(Tile& tile)
{
    if (!colours_)
        return nullptr;
    if (tile.Generation != generation_ || tile.Colours.size() != tile.Values.size()) {
        // The tile is counted out before its colours are resized and in again after, so keptBytes_
        // stays equal to what Keep will later subtract. Nothing is evicted here, even over budget:
        // Paint holds pointers to the colours of several tiles at once.
        keptBytes_ -= tile.Bytes();
        tile.Colours.resize(tile.Values.size());
        colours_->Paint(tile.Values.data(), tile.Values.size(), tile.Colours.data());
        tile.Generation = generation_;
        keptBytes_ += tile.Bytes();
    }
    return tile.Colours.data();
}

void GridTiles::Keep(Tile tile)
{
    // A tile that is kept already wins over a second copy, whose bytes must not be counted.
    if (index_.count(tile.Where))
        return;
    keptBytes_ += tile.Bytes();
    tiles_.push_front(std::move(tile));
    // The key is taken from the stored tile, because the argument has been moved from.
    index_[tiles_.front().Where] = tiles_.begin();
    // The least recently used go first; the newest always stays.
    while (keptBytes_ > budget_ && tiles_.size() > 1) {
        keptBytes_ -= tiles_.back().Bytes();
        index_.erase(tiles_.back().Where);
        tiles_.pop_back();
    }
}

void GridTiles::TakeRead()
{
    std::vector<Tile> read;
    {
        // The lock covers only the swap, so readers are not held up while tiles are put in the
        // cache and old ones evicted.
        const std::lock_guard<std::mutex> hold(lock_);
        read.swap(read_);
    }
    for (Tile& tile : read)
        Keep(std::move(tile));
}

void GridTiles::Want(std::vector<Key> keys)
{
    {
        const std::lock_guard<std::mutex> hold(lock_);
        // What the last paint wanted and this one does not is dropped: a
        // pan or zoom never waits for tiles no longer on show.
        wanted_.clear();
        // Tiles that ReducedRange still waits for go in front; clearing the queue would otherwise
        // lose them.
        keys.insert(keys.begin(), ranged_.begin(), ranged_.end());
        for (const Key& key : keys) {
            if (index_.count(key))
                continue;
            // A tile being read, one read but not yet taken, and one that failed are all skipped,
            // so no tile is read twice and a failing one is not tried at each paint.
            if (std::find(reading_.begin(), reading_.end(), key) != reading_.end()
                || failed_.count(key)
                || std::any_of(read_.begin(), read_.end(),
                               [&](const Tile& t) { return t.Where == key; }))
                continue;
            wanted_.push_back(key);
        }
    }
    wake_.notify_all();
}

void GridTiles::Work(int reader)
{
    // The first reader is the source the view was opened with; the others
    // open their own when first wanted, off the window's thread.
    std::unique_ptr<GridSource> own;
    bool opened = false;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return stop_ || !wanted_.empty(); });
        if (stop_)
            return;
        const Key key = wanted_.front();
        wanted_.pop_front();
        // Listed as being read before the lock is released, so that a Want in between does not
        // queue it again.
        reading_.push_back(key);
        hold.unlock();
        // exchange makes each further reader call the opener once, even when it yields nothing;
        // such a reader falls back to the shared source.
        if (reader > 0 && !std::exchange(opened, true))
            own = more_();
        Tile tile;
        std::string error;
        bool read = false;
        if (own) {
            read = ReadTile(*own, key, tile, &error);
        } else {
            // The shared source serves one call at a time. ValueAt takes the same lock, so it may
            // have to wait for a whole tile.
            const std::lock_guard<std::mutex> one(sourceLock_);
            read = ReadTile(*source_, key, tile, &error);
        }
        hold.lock();
        reading_.erase(std::find(reading_.begin(), reading_.end(), key));
        if (read)
            read_.push_back(std::move(tile));
        else
            failed_.insert(key);
        if (wanted_.empty() && reading_.empty())
            idle_.notify_all();
        // Queued to the object's own thread, where the cache may be changed. One call takes all
        // the tiles that have come in, so a later one may find none and still emit the signal.
        QMetaObject::invokeMethod(
            this,
            [this] {
                TakeRead();
                emit TilesArrived();
            },
            Qt::QueuedConnection);
    }
}

void GridTiles::FinishReading()
{
    {
        std::unique_lock<std::mutex> hold(lock_);
        // Blocks the calling thread until nothing is queued or being read. The tiles are then
        // taken directly, without waiting for the queued calls.
        idle_.wait(hold, [this] { return stop_ || (wanted_.empty() && reading_.empty()); });
    }
    TakeRead();
}

void GridTiles::Paint(QImage& target, QRect into, double zoom, QPointF scroll, int pixelScale,
                      int reduction)
{
    into = into.intersected(target.rect());
    if (into.isEmpty() || zoom <= 0)
        return;
    // Taken before any tile is looked up: Keep may evict tiles, which would leave the colour
    // pointers gathered below dangling.
    TakeRead();
    // A reduction and an enlargement exclude each other, so at least one of s and k is 1.
    const int s = IsPixelReduction(reduction) ? 1 : std::max(pixelScale, 1);
    const int k = IsPixelReduction(reduction) ? reduction : 1;
    const std::int64_t maxColumn = ReducedMax(std::int64_t{info_.Columns} + 1, k);
    const std::int64_t maxRow = ReducedMax(std::int64_t{info_.Rows} + 1, k);
    const double width = static_cast<double>(PictureWidth(maxColumn, s));
    const double height = static_cast<double>(GridHeight(maxRow, s));

    // Cells a device pixel: the level shows each at least once, and never
    // finer than the picture's own cells.
    const double cellsPerDevice = k / (zoom * s);
    // Starting from the reduction, the level doubles while it stays within the cells a device
    // pixel covers. With k and s at 1 and a zoom of 0.1 a pixel covers 10 cells, so level 8 is
    // taken. The slack keeps rounding from losing an exact fit, such as 4 cells at zoom 0.25.
    int level = std::min(k, coarsest_);
    while (level * 2 <= coarsest_ && level * 2 <= cellsPerDevice * (1 + 1e-9))
        level *= 2;
    shownLevel_ = level;

    // The cell each device column and row shows; -1 for the white around.
    // Every cell shown: as the view shows a picture, by a pixel's left or
    // top edge. A reduced reading: by its middle.
    const auto placeOf = [&](int i, double scrolled, double length, int cells) {
        // The picture has a white border one cell wide, hence the minus one. With s = 4, zoom 1
        // and no scroll, pixels 0 to 3 give 0 - 1 = -1, white, and pixel 4 gives cell 0.
        if (level == 1) {
            const double p = std::floor((i + scrolled) / zoom + kEdgeSlack);
            if (p < 0 || p >= length)
                return -1;
            const int x = static_cast<int>(p) / s - 1;
            return x >= 0 && x < cells ? x : -1;
        }
        // With k = 4, s = 1 and zoom 1, pixel 1 has its middle at 1.5, and (1.5 - 1) * 4 = 2 is
        // the cell it shows, out of cells 0 to 3.
        const double p = (i + 0.5 + scrolled) / zoom;
        if (p < 0 || p >= length)
            return -1;
        const double x = std::floor((p / s - 1.0) * k);
        return x >= 0 && x < cells ? static_cast<int>(x) : -1;
    };
    std::vector<int> columns(static_cast<std::size_t>(into.width()));
    std::vector<int> rows(static_cast<std::size_t>(into.height()));
    int least = std::numeric_limits<int>::max(), most = -1, top = least, bottom = -1;
    for (int i = 0; i < into.width(); ++i) {
        columns[i] = placeOf(i, scroll.x(), width, info_.Columns);
        if (columns[i] >= 0) {
            least = std::min(least, columns[i]);
            most = std::max(most, columns[i]);
        }
    }
    for (int j = 0; j < into.height(); ++j) {
        rows[j] = placeOf(j, scroll.y(), height, info_.Rows);
        if (rows[j] >= 0) {
            top = std::min(top, rows[j]);
            bottom = std::max(bottom, rows[j]);
        }
    }
    // No pixel falls on a cell, so the area is white and complete. The tile range below relies on
    // at least one cell in each direction.
    if (most < 0 || bottom < 0) {
        for (int j = 0; j < into.height(); ++j) {
            auto* out = reinterpret_cast<QRgb*>(target.scanLine(into.top() + j)) + into.left();
            std::fill(out, out + into.width(), kWhite);
        }
        incomplete_ = false;
        return;
    }

    // The tiles on show, each from its own level or a coarser one kept.
    struct Shown {
        const QRgb* Colours = nullptr;
        int Level = 1;
        int Left = 0; // the tile's first cell
        int Top = 0;
        int Width = 0;
    };
    // The cells along one side of a tile at this level; dividing a cell number by it gives the
    // tile's number.
    const int span = kTile * level;
    const int tx0 = least / span, tx1 = most / span, ty0 = top / span, ty1 = bottom / span;
    const int across = tx1 - tx0 + 1;
    std::vector<Shown> shown(static_cast<std::size_t>(across) * (ty1 - ty0 + 1));
    std::vector<Key> missing;
    std::vector<Key> coarse;
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
            Shown& entry = shown[static_cast<std::size_t>(ty - ty0) * across + (tx - tx0)];
            const Key key{band_, level, tx, ty};
            // From the wanted level towards the coarsest, the first tile kept is used. Tile 5 at
            // level 2 lies in tile 5 / 4 = 1 at level 8.
            for (int l = level; l <= coarsest_; l *= 2) {
                const int factor = l / level;
                const Key at{band_, l, tx / factor, ty / factor};
                Tile* tile = Kept(at);
                if (!tile) {
                    // Reached only when no level holds anything for this place. Several tiles
                    // share one coarsest tile, so it is listed once.
                    if (l == coarsest_ && l != level
                        && std::find(coarse.begin(), coarse.end(), at) == coarse.end())
                        coarse.push_back(at);
                    continue;
                }
                entry = {ColoursOf(*tile), l, at.X * kTile * l, at.Y * kTile * l, tile->Width};
                break;
            }
            // A coarser tile fills the place for now, but the right one is still asked for. The
            // test of Colours catches a place with nothing found, whose Level is still 1.
            if (entry.Level != level || !entry.Colours)
                missing.push_back(key);
        }
    }
    incomplete_ = !missing.empty();
    if (!missing.empty() || !coarse.empty()) {
        // The coarsest first, so something shows soon everywhere; then the
        // tiles on show from the middle out.
        const double midX = (tx0 + tx1) / 2.0, midY = (ty0 + ty1) / 2.0;
        std::stable_sort(missing.begin(), missing.end(), [&](const Key& a, const Key& b) {
            return std::hypot(a.X - midX, a.Y - midY) < std::hypot(b.X - midX, b.Y - midY);
        });
        // Want queues the keys in this order and the readers take them from the front.
        coarse.insert(coarse.end(), missing.begin(), missing.end());
        Want(std::move(coarse));
    }

    // Worked out once for the whole paint, as each row uses the same tile columns.
    std::vector<int> tileColumn(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i)
        tileColumn[i] = columns[i] < 0 ? -1 : columns[i] / span - tx0;
    for (int j = 0; j < into.height(); ++j) {
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(into.top() + j)) + into.left();
        const int y = rows[j];
        if (y < 0) {
            std::fill(out, out + into.width(), kWhite);
            continue;
        }
        const Shown* line = shown.data() + static_cast<std::size_t>(y / span - ty0) * across;
        for (int i = 0; i < into.width(); ++i) {
            if (tileColumn[i] < 0) {
                out[i] = kWhite;
                continue;
            }
            // A tile from a coarser level repeats its values: in one of level 4 starting at cell
            // 0, cells 8 to 11 all take entry 2.
            const Shown& entry = line[tileColumn[i]];
            out[i] = entry.Colours
                       ? entry.Colours[static_cast<std::size_t>((y - entry.Top) / entry.Level)
                                           * entry.Width
                                       + (columns[i] - entry.Left) / entry.Level]
                       : kPending;
        }
    }
}

std::optional<float> GridTiles::ValueAt(int band, int col, int row, std::string* error)
{
    if (col < 0 || row < 0 || col >= info_.Columns || row >= info_.Rows)
        return std::nullopt;
    TakeRead();
    // Only a level 1 tile holds each cell's own value; coarser ones hold reduced readings. The row
    // step is the tile's own width, which is smaller at the right edge of the grid.
    if (Tile* tile = Kept({band, 1, col / kTile, row / kTile}))
        return tile->Values[static_cast<std::size_t>(row % kTile) * tile->Width + col % kTile];
    // Without such a tile the single cell is read on the calling thread, and the value is not
    // kept.
    float value = 0.0f;
    const std::lock_guard<std::mutex> hold(sourceLock_);
    if (!source_->ReadWindow(band, col, row, 1, 1, 1, 1, &value, error))
        return std::nullopt;
    return value;
}

std::vector<GridTiles::Key> GridTiles::CoarsestKeys(int band) const
{
    std::vector<Key> keys;
    for (int ty = 0; ty * kTile < LevelRows(coarsest_); ++ty)
        for (int tx = 0; tx * kTile < LevelColumns(coarsest_); ++tx)
            keys.push_back({band, coarsest_, tx, ty});
    return keys;
}

// Finds the lowest and highest finite values of a band from its coarsest tiles, so they are those
// of a reduced reading. Nothing is returned until each of these tiles is kept or has failed; the
// missing ones are queued and a later call can succeed. Failed tiles are left out. With no finite
// value at all the pair is infinity and minus infinity, lowest above highest.
std::optional<std::pair<float, float>> GridTiles::ReducedRange(int band)
{
    TakeRead();
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    std::vector<Key> missing;
    for (const Key& key : CoarsestKeys(band)) {
        const Tile* tile = Kept(key);
        bool failed = false;
        if (!tile) {
            // failed_ is written by the readers, so it is looked at under their lock, unlike the
            // cache.
            const std::lock_guard<std::mutex> hold(lock_);
            failed = failed_.count(key) > 0;
        }
        if (!tile && !failed) {
            missing.push_back(key);
            continue;
        }
        if (tile)
            for (const float v : tile->Values)
                if (std::isfinite(v)) {
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
    }
    // Read first, before any tile on show; never waited for here.
    ranged_ = missing;
    if (!missing.empty()) {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            // Walking backwards while pushing to the front keeps the order: for A, B, C it pushes
            // C, B, A, and A is read first. Tiles already queued, being read or waiting to be
            // taken are not added twice.
            for (auto key = missing.rbegin(); key != missing.rend(); ++key)
                if (std::find(wanted_.begin(), wanted_.end(), *key) == wanted_.end()
                    && std::find(reading_.begin(), reading_.end(), *key) == reading_.end()
                    && std::none_of(read_.begin(), read_.end(),
                                    [&](const Tile& t) { return t.Where == *key; }))
                    wanted_.push_front(*key);
        }
        wake_.notify_all();
        return std::nullopt;
    }
    return std::make_pair(lo, hi);
}

} // namespace tv

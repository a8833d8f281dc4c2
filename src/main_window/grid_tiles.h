#pragma once
// The grid of a raster too large to hold, shown a tile at a time: what is on
// the screen is read at the screen's resolution (a level of 2, 4, 8 ...
// cells a tile pixel, from the file's overviews where it has them), down
// to every cell once zoomed in. Tiles of values are kept, least recently
// used first out, within a memory budget, with their colours for the view
// in force, so a new colour scale or range recolours without reading. The
// reading runs on a thread of its own; a tile not yet read is shown from a
// coarser one kept, until it comes.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRect>

#include "map/grid_source.h"
#include "map/map_picture.h"

namespace tv {

class GridTiles : public QObject {
    Q_OBJECT
public:
    // Tile pixels a side.
    static constexpr int kTile = 256;
    // `more` opens further readings of the same grid, so that up to
    // `readers` tiles are read at once (each reading answers one request at
    // a time); without it `source` reads them all.
    using Opener = std::function<std::unique_ptr<GridSource>()>;
    GridTiles(std::shared_ptr<GridSource> source, std::uint64_t budgetBytes, Opener more = nullptr,
              int readers = 1, QObject* parent = nullptr);
    ~GridTiles() override;

    const GridInfo& Info() const { return info_; }
    std::uint64_t BudgetBytes() const { return budget_; }

    // What the tiles are coloured with: band `band` (1-based) in the view's
    // colours with `minimum` .. `maximum` as the item's range.
    void SetColouring(int band, const ViewSettings& view, float minimum, float maximum);

    // Paints `into` of `target` (Format_RGB32) with the grid of the picture
    // at `zoom` device pixels a picture pixel, the zoomed grid's `scroll` at
    // the rectangle's corner; `pixelScale` and `reduction` as the picture's.
    // What lies outside the grid is white.
    void Paint(QImage& target, QRect into, double zoom, QPointF scroll, int pixelScale,
               int reduction);

    // Cells a tile pixel in the last paint: 1 where every cell was shown.
    int ShownLevel() const { return shownLevel_; }
    // Whether the last paint lacked tiles still being read.
    bool Incomplete() const { return incomplete_; }

    // The value of pixel (col, row) of band `band`: from a tile kept at
    // full resolution, else read from the file. NaN for no data; nullopt
    // when it cannot be read.
    std::optional<float> ValueAt(int band, int col, int row, std::string* error = nullptr);

    // The least and greatest value with data of band `band` in the coarsest
    // level: a range to colour with at once (lo > hi when none). nullopt
    // while its tiles are still being read (asked for first, before any
    // other); TilesArrived says when to ask again.
    std::optional<std::pair<float, float>> ReducedRange(int band);

    // Waits until every tile asked for is read and taken in (tests, the
    // first picture of a file).
    void FinishReading();

    // Bytes of the tiles kept.
    std::uint64_t KeptBytes() const { return keptBytes_; }

signals:
    // Tiles asked for have come: the view paints anew.
    void TilesArrived();

private:
    struct Key {
        int Band = 0;
        int Level = 1;
        int X = 0; // tile column and row at that level
        int Y = 0;
        auto operator<=>(const Key&) const = default;
    };
    struct Tile {
        Key Where;
        int Width = 0;
        int Height = 0;
        std::vector<float> Values;
        std::vector<QRgb> Colours; // for `Generation`
        std::uint64_t Generation = 0;
        std::uint64_t Bytes() const { return (Values.size() + Colours.size()) * 4; }
    };
    using TileList = std::list<Tile>;

    int Coarsest() const { return coarsest_; }
    int LevelColumns(int level) const { return (info_.Columns + level - 1) / level; }
    int LevelRows(int level) const { return (info_.Rows + level - 1) / level; }
    bool ReadTile(GridSource& source, const Key& key, Tile& tile, std::string* error);
    // A kept tile, made most recent; nullptr when not kept.
    Tile* Kept(const Key& key);
    const QRgb* ColoursOf(Tile& tile);
    void Keep(Tile tile);
    void TakeRead();
    void Want(std::vector<Key> keys);
    std::vector<Key> CoarsestKeys(int band) const;
    void Work(int reader);

    std::shared_ptr<GridSource> source_;
    GridInfo info_;
    std::uint64_t budget_;
    int coarsest_ = 1;

    // Main thread only.
    TileList tiles_; // most recently used first
    std::map<Key, TileList::iterator> index_;
    std::uint64_t keptBytes_ = 0;
    int band_ = 1;
    std::vector<Key> ranged_; // the coarsest tiles a range waits for
    std::unique_ptr<CellColours> colours_;
    std::uint64_t generation_ = 1;
    int shownLevel_ = 1;
    bool incomplete_ = false;

    // Shared with the reading thread.
    std::mutex sourceLock_; // one request at a time
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Key> wanted_;
    std::vector<Tile> read_;
    std::vector<Key> reading_;
    std::set<Key> failed_; // never asked for again
    bool stop_ = false;
    Opener more_;
    std::vector<std::thread> workers_;
};

} // namespace tv

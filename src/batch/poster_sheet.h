#pragma once
// The poster: one sheet tiled with the pictures of a run's files, a row per
// day from the top, a day's files from right to left. Works on plain images.

#include <cstdint>
#include <functional>
#include <optional>

#include <QImage>
#include <QSize>
#include <QString>

#include "map/map_picture.h"

namespace tv {

class PosterSheet {
public:
    // `rows` days of `columns` files; with `cutLabels` each tile keeps only
    // its grid, without the colour bar and the labels below it.
    PosterSheet(int rows, int columns, bool cutLabels);

    // Whether the sheet can be made for pictures of this model and view,
    // judged from their size alone, before any is drawn: a note giving the
    // sheet's pixel size and the limit when it is too large for a picture.
    std::optional<QString> CheckSize(const MapModel& model, const ViewSettings& view) const;
    // The same from the size of one picture and the rows of its grid.
    std::optional<QString> CheckSize(std::int64_t pictureWidth, std::int64_t pictureHeight,
                                     std::int64_t gridHeight) const;

    // The first tile decides the tile size, and with it the sheet's. A note
    // when the sheet would be too large to make, or its memory is not there.
    std::optional<QString> Start(const QImage& firstPicture, const PictureLayout& layout);

    // Copies the tile of `day` (1..rows) and file `number` (1..columns). A
    // note, naming `fileName`, when the picture is not the first tile's size:
    // tiles of another size would overlap or leave gaps.
    std::optional<QString> Place(const QImage& picture, int day, int number, const QString& fileName);

    // From now on each day's row of tiles, once all are placed, goes to
    // `sink` with the sheet row it starts at, and the sheet is never whole
    // in memory: only one day's row is kept, and Image() is that row.
    using BandSink = std::function<void(const QImage& band, int top)>;
    void SendBandsTo(BandSink sink) { sink_ = std::move(sink); }

    const QImage& Image() const { return sheet_; }
    QSize TileSize() const { return tile_; }
    void Release() { sheet_ = QImage(); }

private:
    int rows_;
    int columns_;
    bool cutLabels_;
    int cutHeight_ = 0;   // the rows below the grid that a cut drops
    QSize tile_;
    QImage sheet_;   // the whole sheet, or a day's row of it for a sink
    BandSink sink_;
    int placed_ = 0;   // tiles of the current day's row placed so far
};

} // namespace tv

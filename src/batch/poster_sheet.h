#pragma once
// The poster: one sheet tiled with the pictures of a run's files, a row per
// day from the top, a day's files from right to left. Works on plain images.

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

    // The first tile decides the tile size, and with it the sheet's. A note
    // when the sheet would be too large to make.
    std::optional<QString> Start(const QImage& firstPicture, const PictureLayout& layout);

    // Copies the tile of `day` (1..rows) and file `number` (1..columns). A
    // note, naming `fileName`, when the picture is not the first tile's size:
    // tiles of another size would overlap or leave gaps.
    std::optional<QString> Place(const QImage& picture, int day, int number, const QString& fileName);

    const QImage& Image() const { return sheet_; }
    QSize TileSize() const { return tile_; }
    void Release() { sheet_ = QImage(); }

private:
    int rows_;
    int columns_;
    bool cutLabels_;
    int cutHeight_ = 0;   // the rows below the grid that a cut drops
    QSize tile_;
    QImage sheet_;
};

} // namespace tv

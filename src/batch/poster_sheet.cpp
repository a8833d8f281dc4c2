/*
 * Lays the pictures of a run out as equal tiles on one sheet. CheckSize works from numbers alone
 * and can run before anything is drawn; Start then takes the tile size from the first picture and
 * allocates the sheet, and Place copies one picture at a time into it. A sink has to be set before
 * Start, because Start allocates the whole sheet without one but a single day's row with one. With
 * a sink, Place also counts tiles and hands the row over when it is full, so all of a day's files
 * must be placed before the next day's.
 */
#include "batch/poster_sheet.h"

#include <cstdint>
#include <limits>

#include "map/picture_size.h"
#include "platform/bitmap_canvas.h"
#include "platform/picture_font.h"

namespace tv {

namespace {

// A size far past every limit stays far past it instead of wrapping round.
std::int64_t SaturatedProduct(std::int64_t a, std::int64_t b)
{
    std::int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        return std::numeric_limits<std::int64_t>::max();
    return product;
}

} // namespace

PosterSheet::PosterSheet(int rows, int columns, bool cutLabels)
    : rows_(rows), columns_(columns), cutLabels_(cutLabels)
{
}

std::optional<QString> PosterSheet::CheckSize(const MapModel& model, const ViewSettings& view) const
{
    const PictureGrid grid = PictureGridOf(model, view);
    return CheckSize(PictureWidth(grid.MaxColumn, grid.Scale),
                     PictureHeight(grid.MaxRow, grid.Scale, PictureTextHeight()),
                     GridHeight(grid.MaxRow, grid.Scale));
}

std::optional<QString> PosterSheet::CheckSize(std::int64_t pictureWidth, std::int64_t pictureHeight,
                                              std::int64_t gridHeight) const
{
    // Start arrives at the same height: the picture's height less everything below the grid leaves
    // the grid's height.
    const std::int64_t tileHeight = cutLabels_ ? gridHeight : pictureHeight;
    const std::int64_t width = SaturatedProduct(pictureWidth, columns_);
    const std::int64_t height = SaturatedProduct(tileHeight, rows_);
    if (PictureFits(width, height))
        return std::nullopt;
    return QStringLiteral("The poster of %1 x %2 pixels is too large to allocate; a picture may hold "
                          "at most %3 bytes, 4 a pixel, and %4 pixels a side.")
        .arg(width)
        .arg(height)
        .arg(kMaxPictureBytes)
        .arg(kMaxPictureSide);
}

std::optional<QString> PosterSheet::Start(const QImage& firstPicture, const PictureLayout& layout)
{
    // A first picture 900 rows high with a grid of 700 gives a cut of 200 and tiles of 700 rows.
    cutHeight_ = cutLabels_ ? firstPicture.height() - layout.GridHeight : 0;
    tile_ = QSize(firstPicture.width(), firstPicture.height() - cutHeight_);
    const std::int64_t width = std::int64_t{tile_.width()} * columns_;
    const std::int64_t height = std::int64_t{tile_.height()} * rows_;
    // The limit is held against the whole sheet even when a sink means that only one row of tiles
    // is allocated.
    if (PictureFits(width, height))
        sheet_ = NewBitmap(static_cast<int>(width), sink_ ? tile_.height() : static_cast<int>(height));
    placed_ = 0;
    if (sheet_.isNull())
        return QStringLiteral("The poster of %1 x %2 pixels is too large to allocate.").arg(width).arg(height);
    return std::nullopt;
}

std::optional<QString> PosterSheet::Place(const QImage& picture, int day, int number,
                                          const QString& fileName)
{
    // Tested before anything is copied, so a refused picture leaves the sheet and the count of
    // placed tiles as they were.
    if (picture.width() != tile_.width() || picture.height() - cutHeight_ != tile_.height()) {
        return QStringLiteral("%1: its picture is %2 x %3 pixels, unlike the first tile's %4 x %5; "
                              "all files of a poster must have grids of one size.")
            .arg(fileName)
            .arg(picture.width())
            .arg(picture.height())
            .arg(tile_.width())
            .arg(tile_.height() + cutHeight_);
    }
    // Taken from the picture's top, so a cut drops the rows at its bottom.
    const QRect source(0, 0, tile_.width(), tile_.height());
    // File 1 goes to the right edge: with 3 columns of 400 pixels, file 1 starts at x 800 and file
    // 3 at x 0. In a sheet of one row each day starts at y 0.
    const QRect destination(tile_.width() * (columns_ - number), sink_ ? 0 : tile_.height() * (day - 1),
                            tile_.width(), tile_.height());
    CopyRect(sheet_, destination, picture, source);
    // A day's files come in turn, so its row is complete with its last tile.
    if (sink_ && ++placed_ == columns_) {
        // The same image takes the next day's tiles, so the count starts again from zero.
        placed_ = 0;
        sink_(sheet_, tile_.height() * (day - 1));
    }
    return std::nullopt;
}

} // namespace tv

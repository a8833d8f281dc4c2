#include "batch/poster_sheet.h"

#include <cstdint>

#include "map/picture_size.h"
#include "platform/bitmap_canvas.h"

namespace tv {

PosterSheet::PosterSheet(int rows, int columns, bool cutLabels)
    : rows_(rows), columns_(columns), cutLabels_(cutLabels)
{
}

std::optional<QString> PosterSheet::Start(const QImage& firstPicture, const PictureLayout& layout)
{
    cutHeight_ = cutLabels_ ? firstPicture.height() - layout.GridHeight : 0;
    tile_ = QSize(firstPicture.width(), firstPicture.height() - cutHeight_);
    const std::int64_t width = std::int64_t{tile_.width()} * columns_;
    const std::int64_t height = std::int64_t{tile_.height()} * rows_;
    if (PictureFits(width, height))
        sheet_ = NewBitmap(static_cast<int>(width), static_cast<int>(height));
    if (sheet_.isNull())
        return QStringLiteral("The poster of %1 x %2 pixels is too large to allocate.").arg(width).arg(height);
    return std::nullopt;
}

std::optional<QString> PosterSheet::Place(const QImage& picture, int day, int number,
                                          const QString& fileName)
{
    if (picture.width() != tile_.width() || picture.height() - cutHeight_ != tile_.height()) {
        return QStringLiteral("%1: its picture is %2 x %3 pixels, unlike the first tile's %4 x %5; "
                              "all files of a poster must have grids of one size.")
            .arg(fileName)
            .arg(picture.width())
            .arg(picture.height())
            .arg(tile_.width())
            .arg(tile_.height() + cutHeight_);
    }
    const QRect source(0, 0, tile_.width(), tile_.height());
    const QRect destination(tile_.width() * (columns_ - number), tile_.height() * (day - 1),
                            tile_.width(), tile_.height());
    CopyRect(sheet_, destination, picture, source);
    return std::nullopt;
}

} // namespace tv

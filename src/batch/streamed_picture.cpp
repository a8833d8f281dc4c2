/*
 * Draws a map picture band by band from the top and passes each band to the file writer, so the
 * whole picture is never in memory. Both public writers run the same loop; they differ in whether
 * the cells come from a complete model or are fetched for each band by a row source. Size limits
 * and the band's memory are settled before the file is opened, and the file is committed only
 * after the last band. Problems with the picture go to drawError, those of the file to writeError.
 */
#include "batch/streamed_picture.h"

#include <algorithm>

#include <QImage>
#include <QSize>

#include "batch/picture_saving.h"
#include "batch/png_stream.h"
#include "map/picture_size.h"
#include "platform/bitmap_canvas.h"

namespace tv {

bool StreamsPicture(const MapModel& model, const ViewSettings& view)
{
    const QSize size = StreamedPictureSize(model, view);
    // Widened before multiplying, since 30000 x 30000 pixels at 4 bytes are 3.6 billion bytes,
    // more than an int holds.
    return std::int64_t{size.width()} * size.height() * 4 > kStreamPictureBytes;
}

std::optional<QString> BmpSizeProblem(std::int64_t width, std::int64_t height)
{
    // The file size in a BMP header is a 32-bit field, so this is the largest it can state.
    constexpr std::int64_t kMostBmpBytes = (std::int64_t{1} << 32) - 1;
    // BMP rows take 3 bytes a pixel, padded to a multiple of 4: 5 pixels are 15 bytes, stored as
    // 16.
    const std::int64_t rowBytes = (width * 3 + 3) / 4 * 4;
    if (width <= 0 || height <= 0 || kBmpHeaderBytes + rowBytes * height <= kMostBmpBytes)
        return std::nullopt;
    return QStringLiteral("The picture of %1 x %2 pixels would make a BMP file of more than 4 GiB, "
                          "which a BMP cannot hold; a SAVE= name ending in .png writes it as PNG.")
        .arg(width)
        .arg(height);
}

namespace {

bool WriteBands(const MapModel& model, const ViewSettings& view, const QString& fileName,
                const GridRowSource* source, QString* drawError, QString* writeError, int bandRows,
                const BandOverDrawing& drawOver)
{
    const auto failDraw = [drawError](const QString& message) {
        if (drawError)
            *drawError = message;
        return false;
    };
    // A shape holds no cells: what the model lacks is told by its first band.
    if (!source) {
        if (const std::optional<QString> problem = StreamedPictureProblem(model, view))
            return failDraw(*problem);
    }
    const QSize size = StreamedPictureSize(model, view);
    // With a row source the model's problem has not been asked for yet, so its text is fetched
    // here, or left empty if there is none.
    if (size.isEmpty())
        return failDraw(StreamedPictureProblem(model, view).value_or(QString()));
    if (!IsPngName(fileName)) {
        if (const std::optional<QString> problem = BmpSizeProblem(size.width(), size.height()))
            return failDraw(*problem);
    }
    constexpr std::int64_t kBandBytes = std::int64_t{16} << 20;
    // About 16 MiB of pixels a band unless the caller sets the rows: a width of 8192 takes 32768
    // bytes a row, which gives 512 rows. The clamp keeps at least one row for very wide pictures.
    int rows = bandRows > 0 ? bandRows
                            : static_cast<int>(std::clamp<std::int64_t>(
                                kBandBytes / (std::int64_t{size.width()} * 4), 1, size.height()));
    // A PNG's rows are deflated in pieces of a fixed number of rows; bands
    // of whole pieces make the same pieces as the whole picture.
    const int piece = IsPngName(fileName) ? PngStream::RowsAPiece(size.width()) : 1;
    // Rounds up to whole pieces: 512 rows with pieces of 100 become 600. For a BMP the piece is 1
    // and nothing changes.
    rows = (rows + piece - 1) / piece * piece;
    // Rounding up can pass the picture's end, so the height is capped; the picture is then one
    // band.
    QImage band = NewBitmap(size.width(), std::min(rows, size.height()));
    if (band.isNull())
        return failDraw(QStringLiteral("The picture of %1 x %2 pixels is too large to draw.")
                            .arg(size.width())
                            .arg(size.height()));
    PictureFileWriter file(fileName);
    if (!file.Open(size.width(), size.height(), writeError))
        return false;
    // Declared outside the loop so that it lasts from band to band: the source gets it back as the
    // previous band left it.
    MapModel held;
    // A picture of 1000 rows in bands of 300 has bands at 0, 300, 600 and 900.
    for (int top = 0; top < size.height(); top += band.height()) {
        bool drawn = false;
        if (source) {
            const auto [first, last] = GridRowsOfPictureRows(model, view, top, band.height());
            // The following band's grid rows are worked out too, so the source knows what will be
            // asked of it next.
            const auto [nextFirst, nextLast] =
                GridRowsOfPictureRows(model, view, top + band.height(), band.height());
            // An empty range means the band touches no grid row, so the source is not called and
            // the shape alone is enough to draw it.
            if (first > last) {
                drawn = DrawMapPictureBandOfRows(model, 0, view, band, top, drawError);
            } else {
                // A reduced row is many rows' work: each its own task.
                DrawOptions options;
                options.bandRows = view.PixelReduction > 1 ? 1 : 0;
                // The source has to fill the held rows before they are drawn; if it fails, the
                // drawing is skipped.
                drawn = (*source)(first, last, nextFirst, nextLast, held, drawError)
                     && DrawMapPictureBandOfRows(held, first, view, band, top, drawError, options);
            }
        } else {
            drawn = DrawMapPictureBand(model, view, band, top, drawError);
        }
        if (!drawn) {
            file.Cancel();
            return false;
        }
        // Runs between drawing and writing, so what it adds reaches the file; top tells it where
        // the band lies in the picture.
        if (drawOver)
            drawOver(band, top);
        // The last band may reach past the picture: at 900 of 1000 rows only 100 of its 300 are
        // written.
        if (!file.Write(band, top, std::min(band.height(), size.height() - top), writeError))
            return false;
    }
    return file.Commit(writeError);
}

} // namespace

bool WritePictureInBands(const MapModel& model, const ViewSettings& view, const QString& fileName,
                         QString* drawError, QString* writeError, int bandRows,
                         const BandOverDrawing& drawOver)
{
    return WriteBands(model, view, fileName, nullptr, drawError, writeError, bandRows, drawOver);
}

bool WritePictureFromRows(const MapModel& shape, const ViewSettings& view, const QString& fileName,
                          const GridRowSource& source, QString* drawError, QString* writeError,
                          int bandRows, const BandOverDrawing& drawOver)
{
    // The source is passed by address and used only during this call.
    return WriteBands(shape, view, fileName, &source, drawError, writeError, bandRows, drawOver);
}

} // namespace tv

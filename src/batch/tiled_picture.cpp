/*
 * Writes a grid's picture from top to bottom in one pass: a white margin, the cells band by band,
 * a second margin, then the bar strip. The strip is drawn first, so that a failure there comes
 * before the file is opened. All rows go through RowSink, which regroups them into the band height
 * the file writer is given, whatever height they were drawn in. The file is committed only after
 * the sink's last flush.
 */
#include "batch/tiled_picture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QImage>

#include "batch/picture_saving.h"
#include "batch/png_stream.h"
#include "batch/streamed_picture.h"
#include "map/picture_size.h"
#include "platform/bitmap_canvas.h"
#include "platform/picture_font.h"

namespace tv {

namespace {

// Rows handed on in bands of a fixed height, so a PNG's rows are deflated
// in the same pieces as the whole picture's.
class RowSink {
public:
    RowSink(PictureFileWriter& file, QImage band) : file_(file), band_(std::move(band)) {}
    // Copies rows into the waiting band and writes it whenever it fills, so one call may cause
    // several writes or none. The rows must be as wide as the band, at 4 bytes a pixel.
    bool Add(const QImage& rows, int first, int count, QString* error)
    {
        for (int i = 0; i < count; ++i) {
            std::memcpy(band_.scanLine(filled_), rows.constScanLine(first + i),
                        static_cast<std::size_t>(band_.width()) * 4);
            if (++filled_ == band_.height() && !Flush(error))
                return false;
        }
        return true;
    }
    // Writes the rows waiting, even if the band is not full. The last rows of a picture stay in
    // the band until this is called; with nothing waiting it succeeds without a write.
    bool Flush(QString* error)
    {
        if (filled_ == 0)
            return true;
        const bool written = file_.Write(band_, top_, filled_, error);
        top_ += filled_;
        filled_ = 0;
        return written;
    }

private:
    PictureFileWriter& file_;
    QImage band_;
    // Rows of band_ in use, and so the next row to fill; top_ is the picture row at which band_
    // begins.
    int filled_ = 0;
    int top_ = 0;
};

} // namespace

bool WriteTiledPicture(GridSource& source, const MapModel& shell, const ViewSettings& view,
                       const QString& fileName, QString* drawError, QString* writeError,
                       std::int64_t bandCells)
{
    const auto failDraw = [drawError](const QString& message) {
        if (drawError)
            *drawError = message;
        return false;
    };
    const GridInfo& info = source.Info();
    if (view.CurrentMap < 1 || view.CurrentMap > shell.VarCount)
        return failDraw(QStringLiteral("The map has no item %1.").arg(view.CurrentMap));
    const int p = shell.MapValueIndex[view.CurrentMap];
    const PictureGrid grid = PictureGridOf(shell, view);
    const int s = grid.Scale;
    const int k = grid.Reduction;
    // Both sides are computed in 64 bits and held against the limit before anything below narrows
    // them to int.
    const std::int64_t width = PictureWidth(grid.MaxColumn, s);
    const std::int64_t height = PictureHeight(grid.MaxRow, s, PictureTextHeight());
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        return failDraw(QStringLiteral("The picture of %1 x %2 pixels is too large to draw.")
                            .arg(width)
                            .arg(height));
    if (!IsPngName(fileName))
        if (const std::optional<QString> problem = BmpSizeProblem(width, height))
            return failDraw(*problem);

    // The bar strip as a picture of one row of margin draws it.
    const MapModel strip = StripShellOf(shell);
    QImage stripPicture;
    QString why;
    if (!DrawMapPicture(strip, view, stripPicture, &why))
        return failDraw(why);
    // The strip picture has a small grid of its own on top; only its rows from GridHeight down
    // belong in the file.
    const int stripTop = ComputePictureLayout(strip, view).GridHeight;

    constexpr std::int64_t kBandBytes = std::int64_t{16} << 20;
    const int piece = IsPngName(fileName) ? PngStream::RowsAPiece(static_cast<int>(width)) : 1;
    int rows = static_cast<int>(std::clamp<std::int64_t>(kBandBytes / (width * 4), 1, height));
    // Rounded up to whole pieces. At a width of 4000, 16777216 / 16000 gives 1048 rows; were a
    // piece 10 rows, the band would be 1050.
    rows = (rows + piece - 1) / piece * piece;
    // One cell's height of white, used for the margin above the data and again for the one below.
    QImage white = NewBitmap(static_cast<int>(width), s);
    QImage band =
        NewBitmap(static_cast<int>(width), static_cast<int>(std::min<std::int64_t>(rows, height)));
    if (white.isNull() || band.isNull())
        return failDraw(QStringLiteral("The picture of %1 x %2 pixels is too large to draw.")
                            .arg(width)
                            .arg(height));
    white.fill(Qt::white);

    PictureFileWriter file(fileName);
    if (!file.Open(static_cast<int>(width), static_cast<int>(height), writeError))
        return false;
    RowSink sink(file, std::move(band));
    if (!sink.Add(white, 0, s, writeError))
        return false;

    // Raster rows a band: whole blocks of a reduced picture's cells.
    const std::int64_t cells = bandCells > 0 ? bandCells : std::int64_t{16} << 20;
    // A multiple of k, since a block split between two bands would be drawn as two rows. With 5000
    // columns and k = 4, 16777216 / 5000 = 3355 becomes 3352.
    const int step = static_cast<int>(std::clamp<std::int64_t>(
        cells / std::max(info.Columns, 1) / k * k, k, std::max(info.Rows, 1)));
    MapModel part;
    part.VarCount = shell.VarCount;
    part.MaxColumn = shell.MaxColumn;
    part.MapValueIndex = shell.MapValueIndex;
    part.MapNames = shell.MapNames;
    part.VarMinimum = shell.VarMinimum;
    part.VarMaximum = shell.VarMaximum;
    // Values holds this one position only, so the cell indices below start from 0 without an
    // offset for other items.
    part.KeptPosition = p;
    part.CellRows.assign(1, 0);
    part.CellColumns.assign(1, 0);
    for (int row0 = 0; row0 < info.Rows; row0 += step) {
        const int n = std::min(step, info.Rows - row0);
        // Each part is a small grid with its own margin rows 0 and n + 1, so MaxRow changes when
        // the last band is shorter.
        part.MaxRow = n + 1;
        part.Values.resize(static_cast<std::size_t>(n) * info.Columns);
        std::string error;
        if (!source.ReadWindow(p, 0, row0, info.Columns, n, info.Columns, n, part.Values.data(),
                               &error)) {
            file.Cancel();
            return failDraw(QString::fromStdString(error));
        }
        // All cells start empty and the loop fills only the data cells, which leaves the part's
        // margin empty on all four sides.
        part.Cells.assign(static_cast<std::size_t>(part.GridRows()) * part.GridColumns(),
                          kEmptyCell);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < info.Columns; ++x)
                part.Cells[static_cast<std::size_t>(y + 1) * part.GridColumns() + x + 1] =
                    static_cast<std::uint32_t>(static_cast<std::size_t>(y) * info.Columns + x);
        // The part's grid rows are the whole picture's rows of these cells.
        const int partRows = static_cast<int>((n + k - 1) / k) * s;
        // The height was rounded up because the last block may be incomplete: 10 rows at k = 4
        // make 3 pixel rows.
        QImage drawn = NewBitmap(static_cast<int>(width), partRows);
        // Drawing starts at pixel row s, just below the part's own top margin. From row 0, each
        // band would put a white gap into the picture.
        if (drawn.isNull() || !DrawMapPictureBand(part, view, drawn, s, &why)) {
            file.Cancel();
            // `why` is still empty when the bitmap itself could not be made, hence the message
            // about memory.
            return failDraw(why.isEmpty() ? QStringLiteral("Not enough memory to draw the picture.")
                                          : why);
        }
        if (!sink.Add(drawn, 0, partRows, writeError))
            return false;
    }
    // The flush must come last and before Commit, or the rows still waiting in the sink would be
    // absent from the file.
    if (!sink.Add(white, 0, s, writeError)
        || !sink.Add(stripPicture, stripTop, stripPicture.height() - stripTop, writeError)
        || !sink.Flush(writeError))
        return false;
    return file.Commit(writeError);
}

} // namespace tv

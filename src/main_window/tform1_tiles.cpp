// A raster too large to hold within the memory budget: its grid is read a
// window at a time at the screen's resolution and drawn from tiles, the bar
// strip drawn as the whole picture has it; the status line reads the value
// under the mouse from the file and says when the view shows a reduced
// reading. The colour range starts as the coarsest level's and is made
// exact by a pass over the file beside the view's reading.

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>

#include <thread>

#include "batch/tiled_picture.h"
#include "main_window/grid_tiles.h"
#include "main_window/picture_view.h"
#include "main_window/tform1.h"
#include "map/map_place.h"
#include "map/picture_probe.h"
#include "map/picture_size.h"
#include "platform/file_names.h"

namespace tv {

namespace {
// Where the view finds the bar strip's parts in the strip's picture.
PictureParts StripParts(const MapModel& strip, const ViewSettings& view)
{
    const PictureLayout layout = ComputePictureLayout(strip, view);
    const PictureLabels labels = ComputePictureLabels(strip, view, layout);
    const PictureGrid grid = PictureGridOf(strip, view);
    PictureParts parts;
    parts.GridHeight = layout.GridHeight;
    parts.Cell = grid.Scale;
    parts.Reduction = grid.Reduction;
    parts.BottomLabel =
        QRect(labels.Bottom.Left, labels.Bottom.Top, labels.Bottom.Width, layout.TextHeight);
    parts.TopLabel = QRect(labels.Top.Left, labels.Top.Top, labels.Top.Width, layout.TextHeight);
    parts.TickTop = layout.GridHeight + 5 * grid.Scale;
    parts.TickRows = grid.Scale;
    parts.TickLeft = layout.BarLeft + layout.TickOffset;
    parts.TickRight = layout.BarRight - layout.TickOffset;
    return parts;
}

constexpr int kTileReaders = 4;

int TiledGridRows(const MapModel& shell, const ViewSettings& view)
{
    const PictureGrid grid = PictureGridOf(shell, view);
    return static_cast<int>(GridHeight(grid.MaxRow, grid.Scale));
}
} // namespace

void TForm1::TakeTiles(std::shared_ptr<GridSource> source)
{
    TiledRanges.assign(static_cast<std::size_t>(model_.VarCount) + 1, RangeFound::None);
    const std::uint64_t opening = ++TiledOpening;
    // The exact ranges take a pass over the whole file: a reading of its
    // own, so the view's tiles never wait for it. Its result is dropped when
    // another file is on show by then.
    const std::string path = FileNameString(state_.MapFileName);
    const std::string shown = ShownFileName(state_.MapFileName).toStdString();
    // A few readings at once: a zoom or pan step's new tiles come in
    // parallel, each reading answering one at a time.
    Tiles = std::make_unique<GridTiles>(
        source, MemoryBudgetBytes(), [path, shown] { return OpenGridSource(path, shown); },
        kTileReaders);
    // An item drawn before its coarsest tiles were read is drawn again, with
    // their range, once they are.
    connect(Tiles.get(), &GridTiles::TilesArrived, this, [this] {
        if (!Tiles || !state_.MapLoaded)
            return;
        const int p = model_.MapValueIndex[state_.CurrentMap];
        if (std::size_t(p) < TiledRanges.size() && TiledRanges[p] == RangeFound::None
            && Tiles->ReducedRange(p))
            ComposePicture();
    });
    QPointer<TForm1> window(this);
    std::thread([window, opening, path, shown] {
        std::unique_ptr<GridSource> second = OpenGridSource(path, shown);
        std::vector<float> minimum, maximum;
        if (!second || !second->Ranges(minimum, maximum, nullptr))
            return;
        QMetaObject::invokeMethod(
            qApp,
            [window, opening, minimum = std::move(minimum), maximum = std::move(maximum)] {
                if (window && window->Tiles && window->TiledOpening == opening)
                    window->TakeExactRanges(minimum, maximum);
            },
            Qt::QueuedConnection);
    }).detach();
}

void TForm1::TakeExactRanges(const std::vector<float>& minimum, const std::vector<float>& maximum)
{
    for (int p = 1; p <= model_.VarCount; ++p) {
        if (static_cast<std::size_t>(p) >= minimum.size()
            || static_cast<std::size_t>(p) >= maximum.size())
            break;
        const auto [lo, hi] = DrawnRangeOf(minimum[p], maximum[p]);
        model_.VarMinimum[p] = lo;
        model_.VarMaximum[p] = hi;
        TiledRanges[p] = RangeFound::Exact;
    }
    ComposePicture();
}

TForm1::DrawOutcome TForm1::DrawTiledPicture()
{
    DrawOutcome outcome;
    const ViewSettings view = CurrentView();
    const int p = model_.MapValueIndex[view.CurrentMap];
    // An item first shown takes its range from the coarsest level as soon
    // as that is read; the window waits for it, never its reading.
    if (TiledRanges[p] == RangeFound::None) {
        if (const auto range = Tiles->ReducedRange(p)) {
            const auto [lo, hi] = DrawnRangeOf(range->first, range->second);
            model_.VarMinimum[p] = lo;
            model_.VarMaximum[p] = hi;
            TiledRanges[p] = RangeFound::Reduced;
        }
    }
    TiledStrip = StripShellOf(model_);
    QImage strip = View->TakePicture();
    outcome.Drawn = DrawMapPicture(TiledStrip, view, strip, &outcome.Message);
    if (!outcome.Drawn)
        return outcome;
    Tiles->SetColouring(p, view, model_.VarMinimum[p], model_.VarMaximum[p]);
    View->SetTiledPicture(std::move(strip), StripParts(TiledStrip, view), Tiles.get(),
                          TiledGridRows(model_, view), view.PixelScale, view.PixelReduction);
    PaintPicture();
    ShowReading();
    return outcome;
}

void TForm1::ShowTiledProbe(QPoint pixel)
{
    const ViewSettings view = CurrentView();
    const int gridRows = TiledGridRows(model_, view);
    const PictureGrid grid = PictureGridOf(model_, view);
    QString text;
    PictureProbe probe;
    if (pixel.y() >= gridRows) {
        const int stripRows = TiledGridRows(TiledStrip, view);
        probe = ProbePicture(TiledStrip, view, pixel.x(), pixel.y() - gridRows + stripRows);
    } else {
        int c = pixel.x() / grid.Scale;
        int r = pixel.y() / grid.Scale;
        if (c >= 1 && c < grid.MaxColumn && r >= 1 && r < grid.MaxRow) {
            // As a reduced picture's pixel reads its block's first cell.
            c = (c - 1) * grid.Reduction + 1;
            r = (r - 1) * grid.Reduction + 1;
            const std::optional<float> value =
                Tiles->ValueAt(model_.MapValueIndex[view.CurrentMap], c - 1, r - 1);
            if (value) {
                probe.Where = PictureProbe::Place::Cell;
                probe.Column = c;
                probe.Row = r;
                probe.Value = *value;
                probe.HasData = !view.NoData.Marks(*value);
            }
        }
    }
    text = ProbeText(model_, view, probe);
    if (probe.Where == PictureProbe::Place::Cell) {
        const std::string place = CellPlaceText(model_.Source, probe.Column, probe.Row);
        if (!place.empty())
            text += QStringLiteral("  ") + QString::fromStdString(place);
    }
    if (text.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(text);
}

bool TForm1::SaveTiledPicture(const QString& name, QString* error)
{
    // A reading of its own: the view goes on reading its tiles.
    std::string why;
    std::unique_ptr<GridSource> source = OpenGridSource(
        FileNameString(state_.MapFileName), ShownFileName(state_.MapFileName).toStdString(), &why);
    const QString file = ShownFileName(state_.MapFileName);
    if (!source) {
        *error = QString::fromStdString(why);
        return false;
    }
    const QCursor wait(Qt::WaitCursor);
    QApplication::setOverrideCursor(wait);
    // The picture saved is the exact one: its range too.
    const int p = model_.MapValueIndex[state_.CurrentMap];
    if (!FixedRangeInForce() && TiledRanges[p] != RangeFound::Exact) {
        std::vector<float> minimum, maximum;
        if (source->Ranges(minimum, maximum, &why)) {
            QApplication::restoreOverrideCursor();
            TakeExactRanges(minimum, maximum);
            QApplication::setOverrideCursor(wait);
        }
    }
    QString drawError;
    const bool written = WriteTiledPicture(*source, model_, CurrentView(), name, &drawError, error);
    QApplication::restoreOverrideCursor();
    if (!written && !drawError.isEmpty())
        *error = file + QStringLiteral(": ") + drawError;
    return written;
}

void TForm1::ShowReading()
{
    if (!ReadingText)
        return;
    if (!Tiles || !state_.MapLoaded) {
        ReadingText->hide();
        ReadingText->clear();
        return;
    }
    QStringList parts;
    if (Tiles->ShownLevel() > 1)
        parts << QStringLiteral("Reduced reading 1:%1").arg(Tiles->ShownLevel());
    if (Tiles->Incomplete())
        parts << QStringLiteral("reading...");
    const int p = model_.MapValueIndex[state_.CurrentMap];
    if (!FixedRangeInForce() && TiledRanges[p] != RangeFound::Exact)
        parts << QStringLiteral("range of a reduced reading");
    if (parts.isEmpty())
        parts << QStringLiteral("Every cell read");
    parts.front()[0] = parts.front()[0].toUpper();
    ReadingText->setText(parts.join(QStringLiteral(", ")));
    ReadingText->show();
}

} // namespace tv

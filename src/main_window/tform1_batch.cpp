// The unattended run, driven from the window: the plan and the poster sheet
// do the work; here each file is read, checked, drawn and saved in turn,
// the next one read meanwhile.

#include <memory>
#include <optional>
#include <variant>

#include <QCoreApplication>
#include <QTimer>

#include "batch/batch_frames.h"
#include "batch/batch_names.h"
#include "batch/batch_options.h"
#include "batch/batch_overlay.h"
#include "batch/batch_plan.h"
#include "batch/georeferenced_picture.h"
#include "batch/map_prefetch.h"
#include "batch/note_hints.h"
#include "batch/picture_saving.h"
#include "batch/poster_sheet.h"
#include "batch/streamed_picture.h"
#include "batch/streamed_raster.h"
#include "batch/world_file.h"
#include "main_window/picture_view.h"
#include "main_window/tform1.h"
#include "platform/console.h"
#include "platform/error_report.h"
#include "platform/file_names.h"
#include "platform/file_paths.h"
#include "platform/modal.h"
#include "platform/text_rules.h"
#include "support/cstm_mssg.h"

namespace tv {

namespace {

// Scripts written when every keyword value was upper-cased still find
// their files: a name that does not exist as typed is tried upper-cased.
QString ExistingDataName(const QString& name)
{
    if (!PathExists(name) && PathExists(UpperAscii(name)))
        return UpperAscii(name);
    return name;
}

} // namespace

void TForm1::EndProgressLine()
{
    Progress.End();
}

void TForm1::StopBatch(const QString& note)
{
    EndProgressLine();
    QuickNote(note);
}

void TForm1::ShowProgress(qint64 k, qint64 n, const QString& name)
{
    // One line rewritten in place, only for a person watching a terminal.
    Progress.Show(k, n, ShownFileName(name));
}

bool TForm1::ReadBatchFile(std::optional<DataFileRead> ready)
{
    // Menus and settings take the file in with the previous choices first;
    // the picture is drawn once the file's own choices apply.
    const QString attempted = state_.MapFileName;
    state_.MapFileName = ExistingDataName(state_.MapFileName);
    const MapLoadOutcome loaded = LoadMapFile(std::move(ready));
    RefreshState();
    if (!state_.MapLoaded) {
        if (loaded.Status == MapReadStatus::Malformed) {
            StopBatch(loaded.Message);
        } else {
            // The note keeps its own words; standard error says which file,
            // on a line of its own, so a long series tells where it stopped.
            EndProgressLine();
            SayOnStandardError(QStringLiteral("cannot open %1").arg(ShownFileName(attempted)), LineBreaks::Escaped);
            StopBatch(FileNotFoundNote);
        }
        return false;
    }
    const std::variant<BatchChoice, QString> resolved = ResolveBatchOptions(state_.BatchOptions, model_);
    if (const QString* note = std::get_if<QString>(&resolved)) {
        const NoteHint hint = HintFor(*note, state_.BatchOptions, model_, state_.MapFileName);
        if (!hint.Line.isEmpty() && IsOffscreen() && !HasModalHook()) {
            // Nobody sees the dialog: standard error gets the note's words
            // and then the whole line after them, never a shortened one.
            StopBatch(*note);
            WriteConsoleLine(hint.Line);
        } else {
            StopBatch(hint.Note);
        }
        return false;
    }
    batchChoice_ = std::get<BatchChoice>(resolved);
    ApplyBatchChoice(state_, batchChoice_);
    RefreshState();
    return true;
}

bool TForm1::DrawBatchPicture()
{
    const DrawOutcome drawn = DrawPicture();
    if (!drawn.Drawn) {
        StopBatch(FileNamePart(state_.MapFileName) + QStringLiteral(": ") + drawn.Message);
        return false;
    }
    return true;
}

bool TForm1::SavePicture(const QImage& image, const QString& name)
{
    QString error;
    if (SaveBitmapCopy(image, name, &error))
        return true;
    EndProgressLine();
    ReportError(this, error);
    return false;
}

TForm1::BatchOutcome TForm1::SavePictureInBands(const QString& name, const BatchOverlay& overlay,
                                                StreamedRaster* streamed)
{
    QString drawError;
    QString writeError;
    const ViewSettings view = CurrentView();
    BandOverDrawing drawOver;
    if (overlay.Wanted())
        drawOver = [&](QImage& band, int top) { overlay.DrawOver(band, model_, view, top); };
    if (streamed ? WriteStreamedRaster(*streamed, view, name, &drawError, &writeError, {}, drawOver)
                 : WritePictureInBands(model_, view, name, &drawError, &writeError, 0, drawOver))
        return BatchOutcome::Done;
    // A raster that can no longer be read says so in a whole read's words.
    if (streamed && !streamed->readError.isEmpty()) {
        StopBatch(streamed->readError);
        return BatchOutcome::Stopped;
    }
    if (!drawError.isEmpty()) {
        StopBatch(FileNamePart(state_.MapFileName) + QStringLiteral(": ") + drawError);
        return BatchOutcome::Stopped;
    }
    EndProgressLine();
    ReportError(this, writeError);
    return BatchOutcome::SaveFailed;
}

TForm1::BatchOutcome TForm1::SaveGeoPicture(const QImage* saved, const QString& name,
                                            const BatchOverlay& overlay)
{
    const ViewSettings view = CurrentView();
    const int item = view.CurrentMap;
    QString title = FileNamePart(state_.MapFileName);
    if (item >= 1 && std::size_t(item) < model_.MapNames.size())
        title += QStringLiteral(": ") + QString::fromStdString(model_.MapNames[std::size_t(item)]);
    BandOverDrawing drawOver;
    if (overlay.Wanted())
        drawOver = [&](QImage& band, int top) { overlay.DrawOver(band, model_, view, top); };
    QString note;
    QString writeError;
    if (SaveGeoreferencedPicture(model_, view, saved, name, title, &note, &writeError, drawOver))
        return BatchOutcome::Done;
    if (!note.isEmpty()) {
        StopBatch(FileNamePart(state_.MapFileName) + note);
        return BatchOutcome::Stopped;
    }
    EndProgressLine();
    ReportError(this, writeError);
    return BatchOutcome::SaveFailed;
}

TForm1::BatchOutcome TForm1::RunBatch()
{
    const std::variant<BatchPlan, QString> planned = PlanBatch(state_.BatchOptions);
    if (const QString* note = std::get_if<QString>(&planned)) {
        StopBatch(*note);
        return BatchOutcome::Stopped;
    }
    const BatchPlan& plan = std::get<BatchPlan>(planned);
    const std::variant<AnimationChoice, QString> animation = CheckAnimation(state_.BatchOptions);
    if (const QString* note = std::get_if<QString>(&animation)) {
        StopBatch(*note);
        return BatchOutcome::Stopped;
    }
    const bool poster = plan.RunKind() == BatchPlan::Kind::Poster;
    const std::optional<bool> worldFile = WorldFileWanted(state_.BatchOptions[WORLDFILE]);
    if (!worldFile
        || (*worldFile
            && (poster
                || std::get<AnimationChoice>(animation).FramesOf
                       != AnimationChoice::Frames::None))) {
        StopBatch(worldFile ? WorldFilePictureNote : WorldFileValueNote);
        return BatchOutcome::Stopped;
    }
    // A GeoTIFF or KMZ is one picture placed on the Earth: a poster has no
    // one place, and a world file beside it would say what it says itself.
    const GeoPictureType geoPicture = GeoPictureTypeOf(state_.BatchOptions[SAVE]);
    if (geoPicture != GeoPictureType::None && (poster || *worldFile)) {
        StopBatch(poster ? GeoPicturePosterNote : WorldFilePictureNote);
        return BatchOutcome::Stopped;
    }
    const std::variant<OverlayChoice, QString> overlayChoice =
        CheckOverlayOptions(state_.BatchOptions);
    if (const QString* note = std::get_if<QString>(&overlayChoice)) {
        StopBatch(*note);
        return BatchOutcome::Stopped;
    }
    BatchOverlay overlay(std::get<OverlayChoice>(overlayChoice));
    overlay.StartReading();
    if (std::get<AnimationChoice>(animation).FramesOf != AnimationChoice::Frames::None)
        return RunAnimation(plan, std::get<AnimationChoice>(animation), overlay);
    // RANGE=ALL: a poster is one picture, its range found over all its tiles
    // first; every other picture takes the range of its own cells.
    const bool rangeAll = RangeIsAll(state_.BatchOptions[RANGE]);
    std::optional<FoundRange> posterRange;
    if (rangeAll && poster && !(posterRange = FindRangeOverFiles(plan)))
        return BatchOutcome::Stopped;
    PosterSheet sheet(plan.Rows(), plan.Columns(), plan.CutsLabels());
    // A poster is written a day's row at a time as its tiles are placed. A
    // failure to write it is told once every file is read, where a sheet
    // saved whole would have told it.
    std::unique_ptr<PictureFileWriter> posterFile;
    std::optional<QString> posterFailure;
    sheet.SendBandsTo([&](const QImage& band, int top) {
        QString error;
        if (!posterFailure && !posterFile->Write(band, top, band.height(), &error))
            posterFailure = error;
    });
    std::optional<QString> rangePart;
    const qint64 count = plan.FileCount();
    MapPrefetch ahead;
    // A raster too large to hold whole is read a band of rows at a time
    // (posters keep their tiles whole, a GeoTIFF or KMZ picture its model);
    // the next one's session is opened in place of reading it ahead.
    std::optional<StreamedRaster> streamed;
    std::optional<StreamedRaster> streamedNext;
    const auto openStreamed = [&](const QString& name) {
        return poster || geoPicture != GeoPictureType::None
                 ? std::nullopt
                 : OpenStreamedRaster(FileNameString(ExistingDataName(name)), state_.BatchOptions);
    };
    for (qint64 i = 0; i < count; ++i) {
        const BatchFile file = plan.File(i);
        state_.MapFileName = file.DataName;
        if (plan.RunKind() != BatchPlan::Kind::Single)
            ShowProgress(i + 1, count, state_.MapFileName);
        streamed = i == 0 ? openStreamed(state_.MapFileName) : std::move(streamedNext);
        streamedNext.reset();
        std::optional<DataFileRead> ready;
        if (streamed) {
            ready.emplace();
            ready->read.status = MapReadStatus::Ok;
            ready->read.model = streamed->shape;
            ready->note = streamed->note;
        } else {
            ready = ahead.Take(ExistingDataName(state_.MapFileName));
        }
        if (!ReadBatchFile(std::move(ready)))
            return BatchOutcome::Stopped;
        // Nothing is drawn or written for a picture that cannot be placed.
        if (*worldFile && !model_.Source.HasGeoTransform) {
            StopBatch(FileNamePart(state_.MapFileName) + WorldFileNoPlaceNote);
            return BatchOutcome::Stopped;
        }
        if (const QString problem = GeoPictureSourceProblem(model_.Source, geoPicture);
            !problem.isEmpty()) {
            StopBatch(FileNamePart(state_.MapFileName) + problem);
            return BatchOutcome::Stopped;
        }
        if (QString note; !overlay.Prepare(model_, state_.MapFileName, &note)) {
            StopBatch(note);
            return BatchOutcome::Stopped;
        }
        // The next file is read while this one is drawn and saved; what it
        // says is said in its turn.
        if (i + 1 < count && !(streamedNext = openStreamed(plan.File(i + 1).DataName)))
            ahead.Start(ExistingDataName(plan.File(i + 1).DataName), ReadOptions());
        // A poster too large to make is refused before its first tile is drawn.
        if (poster && i == 0) {
            if (const std::optional<QString> note = sheet.CheckSize(model_, CurrentView())) {
                StopBatch(*note);
                return BatchOutcome::Stopped;
            }
        }
        // A BMP too large to write is refused before a value is read.
        if (streamed && !IsPngName(plan.PictureName(file, QString()))) {
            const QSize size = StreamedPictureSize(model_, CurrentView());
            if (const std::optional<QString> problem =
                    BmpSizeProblem(size.width(), size.height())) {
                StopBatch(FileNamePart(state_.MapFileName) + QStringLiteral(": ") + *problem);
                return BatchOutcome::Stopped;
            }
        }
        if (rangeAll) {
            FoundRange found = posterRange ? *posterRange : FoundRange{};
            if (streamed) {
                QString error;
                if (!FindStreamedRange(*streamed, batchChoice_.FrameItems, batchChoice_.Multiplier,
                                       batchChoice_.NoData, &found, &error)) {
                    StopBatch(error);
                    return BatchOutcome::Stopped;
                }
            } else if (!posterRange) {
                found = FoundRangeOfFile();
            }
            state_.RangeBottom = found.Bottom;
            state_.RangeTop = found.Top;
            rangePart = RangePartOf(found);
        }
        // A picture too large to hold whole is drawn and written a band
        // at a time; the window then keeps the picture it had.
        const bool inBands = streamed || (!poster && StreamsPicture(model_, CurrentView()));
        if (!inBands && !DrawBatchPicture())
            return BatchOutcome::Stopped;
        // Drawn over the picture in place, as the run saves and shows it.
        if (!inBands && overlay.Wanted()) {
            const PictureParts parts = View->Parts();
            QImage picture = View->TakePicture();
            overlay.DrawOver(picture, model_, CurrentView());
            View->SetPicture(std::move(picture), parts);
        }
        const QImage& saved = Picture();
        if (plan.NamesNeedRange() && !rangePart && !(rangePart = RangePart(state_.BatchOptions[RANGE]))) {
            StopBatch(RangeNotNumbersNote);
            return BatchOutcome::Stopped;
        }
        if (!poster) {
            const QString name = plan.PictureName(file, rangePart.value_or(QString()));
            if (geoPicture != GeoPictureType::None) {
                if (const BatchOutcome written =
                        SaveGeoPicture(inBands ? nullptr : &saved, name, overlay);
                    written != BatchOutcome::Done)
                    return written;
                continue;
            }
            if (inBands) {
                if (const BatchOutcome written =
                        SavePictureInBands(name, overlay, streamed ? &*streamed : nullptr);
                    written != BatchOutcome::Done)
                    return written;
            } else if (!SavePicture(saved, name)) {
                return BatchOutcome::SaveFailed;
            }
            QString error;
            if (*worldFile
                && !SaveWorldFile(model_.Source, CurrentView().PixelScale, CurrentView().PixelReduction,
                                  name, &error)) {
                EndProgressLine();
                ReportError(this, error);
                return BatchOutcome::SaveFailed;
            }
            continue;
        }
        std::optional<QString> note;
        if (i == 0) {
            note = sheet.Start(saved, ComputePictureLayout(model_, CurrentView()));
            posterFile = std::make_unique<PictureFileWriter>(plan.PosterName(*rangePart));
            QString error;
            if (!note && !posterFile->Open(sheet.TileSize().width() * plan.Columns(),
                                           sheet.TileSize().height() * plan.Rows(), &error))
                posterFailure = error;
        }
        if (!note)
            note = sheet.Place(saved, file.Day, file.Number, FileNamePart(state_.MapFileName));
        if (note) {
            StopBatch(*note);
            return BatchOutcome::Stopped;
        }
    }
    if (!poster)
        return BatchOutcome::Done;
    sheet.Release();
    QString error;
    if (!posterFailure && !posterFile->Commit(&error))
        posterFailure = error;
    if (!posterFailure)
        return BatchOutcome::Done;
    EndProgressLine();
    ReportError(this, *posterFailure);
    return BatchOutcome::SaveFailed;
}

// The run kept only the values of the item it drew; the window that stays
// must offer every item, so the shown file is read again whole, every
// choice kept. Should it no longer read, the item drawn stays on show.
void TForm1::KeepEveryItem()
{
    // A raster streamed left only its shape, which draws nothing.
    const bool shapeOnly = state_.MapLoaded && model_.Cells.empty();
    if (!state_.MapLoaded || (model_.KeptPosition == 0 && !shapeOnly)
        || state_.MapFileName.isEmpty())
        return;
    DataFileRead data = ReadDataFile(FileNameString(state_.MapFileName), MapReadOptions{});
    if (data.read.status != MapReadStatus::Ok) {
        if (shapeOnly) {
            FreeMapData();
            state_.MapLoaded = false;
            RefreshState();
        }
        return;
    }
    FreeMapData();
    TakeModel(std::move(data.read.model));
    ComposePicture();
}

void TForm1::ExecuteFromCommandLineTimer()
{
    ExecuteFromCommandLine->stop();
    const BatchOutcome outcome = RunBatch();
    EndProgressLine();
    switch (outcome) {
    case BatchOutcome::Done:
        Exit1Click();
        break;
    case BatchOutcome::Stopped:
        // After a note the run ends at once; nothing more is read or written.
        exitStatus_ = 1;
        hide();
        QCoreApplication::exit(1);
        break;
    case BatchOutcome::SaveFailed:
        // With a display the window stays with the last picture until closed;
        // on the offscreen platform nobody could close it.
        exitStatus_ = 1;
        if (IsOffscreen()) {
            hide();
            QCoreApplication::exit(1);
        } else {
            KeepEveryItem();
        }
        break;
    }
}

} // namespace tv

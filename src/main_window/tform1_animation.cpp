// An animation from the command line: each file of the run is read, checked
// and drawn as a batch run draws it, one frame an item (FRAMES=ITEMS) or a
// file (FRAMES=FILES), and every frame goes into one file as it is drawn.

#include <sys/stat.h>

#include <array>
#include <future>
#include <optional>

#include "batch/animation_file.h"
#include "batch/batch_frames.h"
#include "batch/batch_options.h"
#include "batch/batch_overlay.h"
#include "batch/batch_plan.h"
#include "batch/map_prefetch.h"
#include "main_window/tform1.h"
#include "map/map_picture.h"
#include "platform/error_report.h"
#include "platform/file_names.h"
#include "platform/file_paths.h"
#include "platform/text_rules.h"

namespace tv {

namespace {

// Scripts written when every keyword value was upper-cased still find
// their files, as in every batch run.
QString ExistingName(const QString& name)
{
    if (!PathExists(name) && PathExists(UpperAscii(name)))
        return UpperAscii(name);
    return name;
}

// An animation needs a name of its own that is not a folder or a device.
std::optional<QString> SaveTargetProblem(const QString& name)
{
    if (FileNamePart(name).isEmpty())
        return QStringLiteral("File name from SAVE= has no name part: \"%1\".")
            .arg(ShownFileName(name));
    struct stat info {};
    if (::stat(FileNameBytes(name).constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return QStringLiteral("File name from SAVE= names %1: \"%2\".")
            .arg(S_ISDIR(info.st_mode) ? QStringLiteral("a folder")
                                       : QStringLiteral("a special file"),
                 ShownFileName(name));
    return std::nullopt;
}

} // namespace

FoundRange TForm1::FoundRangeOfFile() const
{
    ValueSpan span;
    span.Take(model_, batchChoice_.FrameItems, batchChoice_.Multiplier, batchChoice_.NoData);
    return span.Range();
}

std::optional<FoundRange> TForm1::FindRangeOverFiles(const BatchPlan& plan)
{
    ValueSpan span;
    const qint64 count = plan.FileCount();
    MapPrefetch ahead;
    for (qint64 i = 0; i < count; ++i) {
        state_.MapFileName = plan.File(i).DataName;
        ShowProgress(i + 1, count, state_.MapFileName);
        if (!ReadBatchFile(ahead.Take(ExistingName(state_.MapFileName))))
            return std::nullopt;
        if (i + 1 < count)
            ahead.Start(ExistingName(plan.File(i + 1).DataName), ReadOptions());
        span.Take(model_, batchChoice_.FrameItems, batchChoice_.Multiplier, batchChoice_.NoData);
    }
    return span.Range();
}

TForm1::BatchOutcome TForm1::RunAnimation(const BatchPlan& plan, const AnimationChoice& animation,
                                          BatchOverlay& overlay)
{
    const QString name = state_.BatchOptions[SAVE];
    const AnimationKind kind = AnimationKindOfName(name).value_or(AnimationKind::Png);
    if (kind == AnimationKind::Mp4 && !FfmpegOnPath()) {
        StopBatch(FfmpegMissingNote);
        return BatchOutcome::Stopped;
    }
    if (const std::optional<QString> problem = SaveTargetProblem(name)) {
        StopBatch(*problem);
        return BatchOutcome::Stopped;
    }
    const qint64 count = plan.FileCount();
    if (count < 1)
        return BatchOutcome::Done; // a series of no files: nothing read, nothing written

    // RANGE=ALL over several files takes a first pass; one file is read once.
    const bool rangeAll = RangeIsAll(state_.BatchOptions[RANGE]);
    std::optional<FoundRange> range;
    if (rangeAll && count > 1 && !(range = FindRangeOverFiles(plan)))
        return BatchOutcome::Stopped;

    // Two pictures: one is written on a thread of its own while the next is
    // drawn into the other; what changed between them is measured once the
    // writing of the first has ended.
    AnimationFile file(name, kind, animation.DelayMs);
    std::array<QImage, 2> frames;
    int current = 0;
    QString writeError;
    // Declared last, so that a run stopped early waits here for the writing
    // before what it writes into goes.
    std::future<bool> writing;
    const auto writtenWell = [&] { return !writing.valid() || writing.get(); };
    QSize firstSize;
    MapPrefetch ahead;
    for (qint64 i = 0; i < count; ++i) {
        state_.MapFileName = plan.File(i).DataName;
        if (count > 1)
            ShowProgress(i + 1, count, state_.MapFileName);
        if (!ReadBatchFile(ahead.Take(ExistingName(state_.MapFileName))))
            return BatchOutcome::Stopped;
        if (QString note; !overlay.Prepare(model_, state_.MapFileName, &note)) {
            StopBatch(note);
            return BatchOutcome::Stopped;
        }
        if (i + 1 < count)
            ahead.Start(ExistingName(plan.File(i + 1).DataName), ReadOptions());
        if (rangeAll) {
            if (!range)
                range = FoundRangeOfFile();
            state_.RangeBottom = range->Bottom;
            state_.RangeTop = range->Top;
        }
        // Each frame is the picture a run with MAP= naming its item draws.
        ViewSettings view = CurrentView();
        view.CentralPercent = batchChoice_.Percent;
        for (const int item : batchChoice_.FrameItems) {
            view.CurrentMap = item;
            QImage& frame = frames[std::size_t(current)];
            QString message;
            if (!DrawMapPicture(model_, view, frame, &message)) {
                StopBatch(FileNamePart(state_.MapFileName) + QStringLiteral(": ") + message);
                return BatchOutcome::Stopped;
            }
            overlay.DrawOver(frame, model_, view);
            const bool first = firstSize.isEmpty();
            if (first) {
                firstSize = frame.size();
            } else if (frame.size() != firstSize) {
                StopBatch(
                    QStringLiteral(
                        "%1: its picture is %2 x %3 pixels, the first frame's %4 x %5; the frames "
                        "of an animation are all of one size.")
                        .arg(ShownFileName(FileNamePart(state_.MapFileName)))
                        .arg(frame.width())
                        .arg(frame.height())
                        .arg(firstSize.width())
                        .arg(firstSize.height()));
                return BatchOutcome::Stopped;
            }
            if (!writtenWell()) {
                EndProgressLine();
                ReportError(this, writeError);
                return BatchOutcome::SaveFailed;
            }
            const QImage& before = frames[std::size_t(1 - current)];
            const QRect changed = first ? frame.rect() : ChangedRectangle(before, frame);
            writing = std::async(std::launch::async, [&file, &frame, &writeError, changed] {
                return file.AddFrame(frame, &writeError, changed);
            });
            current = 1 - current;
        }
    }
    if (!writtenWell()) {
        EndProgressLine();
        ReportError(this, writeError);
        return BatchOutcome::SaveFailed;
    }
    QString error;
    if (!file.Commit(&error)) {
        EndProgressLine();
        ReportError(this, error);
        return BatchOutcome::SaveFailed;
    }
    // The window shows the first item drawn, as a batch run shows its picture.
    DrawPicture();
    return BatchOutcome::Done;
}

} // namespace tv

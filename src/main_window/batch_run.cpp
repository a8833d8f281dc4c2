// The unattended run: one picture, a series of pictures, or a poster.

#include <cstdio>
#include <variant>

#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include "batch/batch_names.h"
#include "batch/batch_options.h"
#include "batch/picture_saving.h"
#include "main_window/tform1.h"
#include "numeric/date_clss.h"
#include "platform/bitmap_canvas.h"
#include "platform/error_report.h"
#include "platform/modal.h"
#include "platform/picture_font.h"
#include "support/cstm_mssg.h"

namespace tv {

namespace {
const QString kMultNote = QStringLiteral(
    "Mult must be a count, a comma and a date written as month/day/year, for example 5,03/01/2004.");
const QString kPosterNote =
    QStringLiteral("Poster must be a number of rows (days), optionally followed by \",C\".");
const QString kPosterDateNote = QStringLiteral(
    "A poster needs its Mult date written as two-digit month, day and four-digit year "
    "from year 1 on, for example 4,01/01/2008.");
const QString kPosterEmptyNote =
    QStringLiteral("A poster needs at least one row (day) and one data file per day.");
// What a series and a poster both form once, before any file is read. The
// range part waits for the first file: RANGE is checked after the file's
// name, colour and pixel scale, as in a single run.
struct SeriesWork {
    // The count of files and the date, both as text for the names and as numbers for the poster's
    // calendar.
    MultValue Mult;
    LoadParts Load;
    QString SaveBase;
};

// The work, or the note that ends the run.
std::variant<SeriesWork, QString> PrepareSeries(const BatchOptionTexts& options)
{
    // Only Mult can fail here; the load and save names are merely split up for the names built
    // later.
    const std::optional<MultValue> mult = ParseMult(options[MULT]);
    if (!mult)
        return kMultNote;
    return SeriesWork{*mult, SplitLoadName(options[LOAD]), SaveBase(options[SAVE])};
}
} // namespace

void TForm1::StopBatch(const QString& note)
{
    // A progress line is left without a newline, so it is ended first and what follows on standard
    // error starts on a line of its own.
    if (ProgressShown) {
        std::fputc('\n', stderr);
        ProgressShown = false;
    }
    QuickNote(note);
}

void TForm1::ShowProgress(qint64 k, qint64 n, const QString& name)
{
    // One line rewritten in place, only for a person watching a terminal.
    if (!isatty(STDERR_FILENO))
        return;
    // "\r" goes back to the start of the line and "\x1b[K" erases the rest of it, so a short name
    // leaves no tail of a longer one before it.
    std::fprintf(stderr, "\rfile %lld of %lld: %s\x1b[K", static_cast<long long>(k),
                 static_cast<long long>(n), name.toLocal8Bit().constData());
    std::fflush(stderr);
    // Tells StopBatch, SavePicture and the end of the run that a line is still open and needs its
    // newline.
    ProgressShown = true;
}

// Loads the file named in MapFileName, applies the option texts to it and composes its picture.
// False means that a note has already been given and the caller has only to end the run.
bool TForm1::ApplyBatchOptions()
{
    // The load composes once with the previous choices; only the menus and
    // settings need that pass, the picture is drawn after the choices apply.
    const QString attempted = MapFileName;
    // Both flags are in force for this read alone. DeferDrawing has to be off again before
    // ComposePicture below, which makes the picture that gets saved.
    QuietReadErrors = true;
    DeferDrawing = true;
    ReadMapFile();
    DeferDrawing = false;
    QuietReadErrors = false;
    if (!MapLoaded) {
        // An empty LastReadError is taken to mean that the file could not be opened; otherwise the
        // text says what was wrong in it.
        if (LastReadError.isEmpty()) {
            // The note keeps its own words; standard error says which file,
            // so a long series tells where it stopped.
            std::fprintf(stderr, "tessaview: cannot open %s\n", attempted.toLocal8Bit().constData());
            StopBatch(QStringLiteral("File not found!"));
        } else {
            StopBatch(LastReadError);
        }
        return false;
    }
    // The choices are checked against the loaded Model, so this cannot move ahead of the read. The
    // result holds either the choices or the note that ends the run.
    const std::variant<BatchChoice, QString> resolved = ResolveBatchOptions(BatchOptions, Model);
    if (const QString* note = std::get_if<QString>(&resolved)) {
        StopBatch(*note);
        return false;
    }
    const BatchChoice& choice = std::get<BatchChoice>(resolved);
    // CurrentMap is set first because the next line uses it as an index: the percentage belongs to
    // the chosen map item, and the other items keep theirs.
    CurrentMap = choice.MapItem;
    CentralPercent[CurrentMap] = choice.Percent;
    ColorScaleIndex = choice.ColorScaleIndex;
    Inverted = choice.Inverted;
    PixelScale = choice.PixelScale;
    RangeBottom = choice.RangeBottom;
    RangeTop = choice.RangeTop;
    Multiplier = choice.Multiplier;
    // Keeps at most the first 255 characters.
    UnitText = choice.UnitText.left(255);

    QuietReadErrors = true;
    // Besides drawing, this refreshes the menus and stores the settings, so every choice has to be
    // in place before it.
    const bool composed = ComposePicture();
    QuietReadErrors = false;
    if (!composed) {
        StopBatch(QFileInfo(MapFileName).fileName() + QStringLiteral(": ") + LastReadError);
        return false;
    }
    return true;
}

// False means the error has been reported. Callers turn it into SaveFailed, which, unlike Stopped,
// can leave the window open.
bool TForm1::SavePicture(const QImage& image, const QString& name)
{
    QString error;
    if (SaveBitmapCopy(image, name, &error))
        return true;
    if (ProgressShown) {
        std::fputc('\n', stderr);
        ProgressShown = false;
    }
    ReportError(this, error);
    return false;
}

// The file is read and composed before the save name is formed, so a file that fails leaves
// nothing written.
TForm1::BatchOutcome TForm1::RunSingle()
{
    MapFileName = BatchOptions[LOAD];
    if (!ApplyBatchOptions())
        return BatchOutcome::Stopped;
    if (!SavePicture(Picture, SingleRunSaveName(BatchOptions[SAVE])))
        return BatchOutcome::SaveFailed;
    return BatchOutcome::Done;
}

TForm1::BatchOutcome TForm1::RunSeries()
{
    // Bad series options end the run here, before any file is read.
    const std::variant<SeriesWork, QString> prepared = PrepareSeries(BatchOptions);
    if (const QString* note = std::get_if<QString>(&prepared)) {
        StopBatch(*note);
        return BatchOutcome::Stopped;
    }
    const SeriesWork& work = std::get<SeriesWork>(prepared);
    std::optional<QString> rangePart;
    for (int k = 1; k <= work.Mult.Count; ++k) {
        // The date text stays the same throughout; only k changes. With Mult 5,03/01/2004 the
        // passes differ in k from 1 to 5.
        MapFileName = SeriesDataName(work.Load, work.Mult.DateText, k);
        ShowProgress(k, work.Mult.Count, MapFileName);
        // Each picture is saved before the next file is read, so a stop at file 4 leaves the first
        // three pictures saved.
        if (!ApplyBatchOptions())
            return BatchOutcome::Stopped;
        // Formed on the first pass only, by the assignment inside the condition, and reused for
        // the later names. If RANGE gives no range part, the run stops before the first picture is
        // saved.
        if (!rangePart && !(rangePart = RangePart(BatchOptions[RANGE]))) {
            StopBatch(RangeNotNumbersNote);
            return BatchOutcome::Stopped;
        }
        if (!SavePicture(Picture, SeriesSaveName(work.SaveBase, work.Mult.DateText, k, *rangePart)))
            return BatchOutcome::SaveFailed;
    }
    return BatchOutcome::Done;
}

// Draws each file in turn into Picture and copies it as a tile into Poster, which is saved once,
// after the last tile. A stop on the way therefore writes no file at all.
TForm1::BatchOutcome TForm1::RunPoster()
{
    const std::variant<SeriesWork, QString> prepared = PrepareSeries(BatchOptions);
    if (const QString* note = std::get_if<QString>(&prepared)) {
        StopBatch(*note);
        return BatchOutcome::Stopped;
    }
    const SeriesWork& work = std::get<SeriesWork>(prepared);
    const MultValue* mult = &work.Mult;
    const std::optional<PosterValue> poster = ParsePoster(BatchOptions[POSTER]);
    // The order matters: `poster` has to be known to hold a value before its Rows are read. Past
    // this point there is at least one row and one file per day.
    const QString note = !poster                   ? kPosterNote
                       : !mult->DateIsWellFormed   ? kPosterDateNote
                       : poster->Rows < 1 || mult->Count < 1 ? kPosterEmptyNote
                                                   : QString();
    if (!note.isEmpty()) {
        StopBatch(note);
        return BatchOutcome::Stopped;
    }
    TDate date;
    date.SetDate(mult->Day, mult->Month, mult->Year);
    // Rows are counted in day numbers, so month and year ends need no care here. From 02/28/2008,
    // row 2 is 02/29 and row 3 is 03/01.
    const std::int32_t baseDay = date.DayNumber;
    const int count = mult->Count;
    // Widened before multiplying, so that many rows of many files do not overflow an int.
    const qint64 total = qint64(poster->Rows) * count;

    bool first = true;
    std::optional<QString> rangePart;
    QString firstDate;
    QString lastDate;
    int lastK = 0;
    QSize tileSize;
    int cutHeight = 0;
    for (int r = 1; r <= poster->Rows; ++r) {
        date.DayNumber = baseDay + r - 1;
        std::int32_t day = 0, month = 0, year = 0;
        date.GetDate(day, month, year);
        const QString datePart = DatePart(year, month, day);
        for (int k = 1; k <= count; ++k) {
            MapFileName = SeriesDataName(work.Load, datePart, k);
            // Files are counted across the rows: with 4 a day, file 3 of row 2 is (2 - 1) * 4 + 3
            // = 7.
            ShowProgress(qint64(r - 1) * count + k, total, MapFileName);
            if (!ApplyBatchOptions()) {
                // Frees the tiles gathered so far; an unfinished poster is not saved.
                Poster = QImage();
                return BatchOutcome::Stopped;
            }
            if (first) {
                // Waits until the first file has been applied, so that a note about the file or
                // its other options comes before one about RANGE.
                rangePart = RangePart(BatchOptions[RANGE]);
                if (!rangePart) {
                    StopBatch(RangeNotNumbersNote);
                    return BatchOutcome::Stopped;
                }
                firstDate = datePart;
                // Uses the PixelScale that ApplyBatchOptions has just set. With a text height of
                // 60 and a scale of 4 the cut is 60 + 28 = 88 rows, and a picture 500 high gives a
                // tile of 412.
                cutHeight = poster->Cut ? PictureTextHeight() + 7 * PixelScale : 0;
                tileSize = QSize(Picture.width(), Picture.height() - cutHeight);
                const qint64 width = qint64(tileSize.width()) * count;
                const qint64 height = qint64(tileSize.height()) * poster->Rows;
                // Both sides must fit an int before the casts below. A larger sheet is not tried
                // and is left to the null check after it.
                if (width <= 0x7FFF'FFFF && height <= 0x7FFF'FFFF)
                    Poster = NewBitmap(int(width), int(height));
                if (Poster.isNull()) {
                    StopBatch(QStringLiteral("The poster of %1 x %2 pixels is too large to allocate.")
                                  .arg(width).arg(height));
                    return BatchOutcome::Stopped;
                }
                first = false;
            } else if (Picture.width() != tileSize.width()
                       || Picture.height() - cutHeight != tileSize.height()) {
                // Tiles of another size would overlap or leave gaps.
                StopBatch(QStringLiteral("%1: its picture is %2 x %3 pixels, unlike the first tile's %4 x %5; "
                                         "all files of a poster must have grids of one size.")
                              .arg(QFileInfo(MapFileName).fileName())
                              .arg(Picture.width()).arg(Picture.height())
                              .arg(tileSize.width()).arg(tileSize.height() + cutHeight));
                Poster = QImage();
                return BatchOutcome::Stopped;
            }
            // The source starts at the top of the picture, so a cut drops rows from the bottom.
            const QRect source(0, 0, tileSize.width(), tileSize.height());
            // A day's files run from right to left: with 4 files of 100 pixels, k = 1 goes to x =
            // 300 and k = 4 to x = 0. Days run downward from the top.
            const QRect destination(tileSize.width() * (count - k), tileSize.height() * (r - 1),
                                    tileSize.width(), tileSize.height());
            CopyRect(Poster, destination, Picture, source);
            // After the loops these name the last tile, which the save name needs along with the
            // first date.
            lastDate = datePart;
            lastK = k;
        }
    }
    // `rangePart` holds a value here: there was at least one tile, and the first one either set it
    // or ended the run.
    const bool saved =
        SavePicture(Poster, PosterSaveName(work.SaveBase, firstDate, lastDate, lastK, *rangePart));
    // The sheet can be large, so it is released whether or not it was saved.
    Poster = QImage();
    return saved ? BatchOutcome::Done : BatchOutcome::SaveFailed;
}

TForm1::BatchOutcome TForm1::RunBatch()
{
    // Compared as text, and tested first: with a Mult of exactly "1" the Poster option is not
    // looked at.
    if (BatchOptions[MULT] == QLatin1String("1"))
        return RunSingle();
    return BatchOptions[POSTER].isEmpty() ? RunSeries() : RunPoster();
}

void TForm1::ExecuteFromCommandLineTimer()
{
    // Stopped first, so that the timer cannot start the run a second time.
    ExecuteFromCommandLine->stop();
    const BatchOutcome outcome = RunBatch();
    // Ends the progress line of a run that gave no note, such as a series that finished.
    if (ProgressShown) {
        std::fputc('\n', stderr);
        ProgressShown = false;
    }
    switch (outcome) {
    case BatchOutcome::Done:
        Exit1Click();
        break;
    case BatchOutcome::Stopped:
        // After a note the run ends at once; nothing more is read or written.
        ExitStatus = 1;
        hide();
        QCoreApplication::exit(1);
        break;
    case BatchOutcome::SaveFailed:
        // With a display the window stays with the last picture until closed;
        // on the offscreen platform nobody could close it.
        ExitStatus = 1;
        if (IsOffscreen()) {
            hide();
            QCoreApplication::exit(1);
        }
        break;
    }
}

} // namespace tv

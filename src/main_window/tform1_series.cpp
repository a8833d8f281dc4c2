// A series of data files: opened in one dialog or from several file
// arguments, stepped and played through file by file keeping the item by
// name, the next file read ahead, and the list stored for the next start.

#include <algorithm>

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include "batch/map_prefetch.h"
#include "main_window/preferences.h"
#include "main_window/tform1.h"
#include "map/data_file.h"
#include "platform/error_report.h"
#include "platform/file_dialogs.h"
#include "platform/file_names.h"
#include "platform/file_paths.h"
#include "platform/text_decoding.h"
#include "platform/text_rules.h"

namespace tv {

namespace {
// Names compared as a person reads them: runs of digits by their number,
// so "day9" comes before "day10"; the rest letter by letter.
int CompareNames(const QString& a, const QString& b)
{
    // i and j walk the two names separately, because equal numbers can take different lengths:
    // "day09" against "day9" moves i by two and j by one.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Without leading zeros the longer run is the greater number.
            QStringView x = QStringView(a).mid(i, ei - i), y = QStringView(b).mid(j, ej - j);
            // The last digit stays even when it is a zero, so "000" becomes "0" and equals "0"
            // instead of becoming an empty run.
            while (x.size() > 1 && x.front() == u'0')
                x = x.mid(1);
            while (y.size() > 1 && y.front() == u'0')
                y = y.mid(1);
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            // Runs of equal length order the same as text and as numbers, so no conversion is
            // needed and a long run of digits cannot overflow.
            if (const int c = x.compare(y); c != 0)
                return c;
            // Equal numbers decide nothing yet; the comparison goes on behind both runs.
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // One name is used up: the one with text left comes later, so "day" stands before "day1". Zero
    // means equal by these rules, not identical, as with "day09" and "day9".
    return i < a.size() ? 1 : (j < b.size() ? -1 : 0);
}

void SortByName(QStringList& files)
{
    // The folder counts only between names that compare equal; there the whole path decides. Only
    // identical paths then tie, which puts duplicates side by side, as std::unique needs.
    std::stable_sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        const int byName = CompareNames(FileNamePart(a), FileNamePart(b));
        return byName != 0 ? byName < 0 : a < b;
    });
    files.erase(std::unique(files.begin(), files.end()), files.end());
}

// Why a file did not read, ended as a sentence.
QString WhyNotRead(const DataFileRead& data, const QString& file)
{
    QString why = data.read.status == MapReadStatus::Malformed && !data.read.error.empty()
                    ? QString::fromStdString(data.read.error)
                    : QStringLiteral("Cannot open \"%1\".").arg(ShownFileName(file));
    // ShowSeriesFile appends a second sentence to this text, so it must end with exactly one full
    // stop here.
    if (!why.endsWith(QLatin1Char('.')))
        why += QLatin1Char('.');
    return why;
}
} // namespace

bool NamesASeries(const QStringList& arguments)
{
    // Each argument is judged alone, and one that is not a plain file to open makes the whole
    // command line no series. A single file is left to the caller's own test.
    return arguments.size() > 1
        && std::all_of(arguments.begin(), arguments.end(), [](const QString& a) {
               return StartRequestOf({a}) == StartRequest::OpenFile;
           });
}

void TForm1::OpenSeries1Click()
{
    FileDialogRequest request;
    request.Title = QStringLiteral("Open Series");
    request.InitialFolder = state_.LastDirectory;
    request.Filters = {{QStringLiteral("All files (*)"), QString()},
                       {QStringLiteral("Text files (*.txt *.TXT)"), QStringLiteral("txt")}};
    if (RasterFilesSupported())
        request.Filters.push_back({QStringLiteral("Raster files (%1)")
                                       .arg(QString::fromStdString(RasterFilePatternList())),
                                   QStringLiteral("tif")});
    const std::optional<QStringList> chosen = RunOpenFilesDialog(this, request);
    if (!chosen)
        return;
    state_.LastDirectory = CurrentFolder();
    OpenSeries(*chosen);
}

// Needs at least one file. Sorts the list, shows the first file that reads and keeps the whole
// list, unreadable files included, so that stepping can try those again.
void TForm1::OpenSeries(QStringList files)
{
    // Names are made absolute before EnterFolderOf changes the current folder, which would give
    // relative ones another meaning.
    for (QString& file : files)
        file = AbsoluteName(CurrentFolder(), file);
    SortByName(files);
    // Counted after duplicates are gone: the same file given twice opens as a single map, not as a
    // series.
    if (files.size() == 1) {
        LoadChosenFile(files.front());
        return;
    }
    if (EnterFolderOf(files.front()))
        state_.LastDirectory = CurrentFolder();
    HideNotice();
    // The window fits itself to the new series even if the user had sized it before. PaintPicture
    // clears ViewToReset once a map is loaded.
    state_.WindowFollowsPicture = true;
    ViewToReset = true;
    // The first file that reads is shown; the ones before it are said.
    QString unread;
    for (qsizetype i = 0; i < files.size(); ++i) {
        state_.MapFileName = files[i];
        const MapLoadOutcome outcome = LoadMapFile();
        if (state_.MapLoaded) {
            state_.SeriesFiles = files;
            state_.SeriesIndex = int(i);
            break;
        }
        unread = outcome.Status == MapReadStatus::Malformed
                   ? outcome.Message
                   : QStringLiteral("Cannot open \"%1\".").arg(ShownFileName(files[i]));
    }
    StoreSeries();
    ShowLoadedMap();
    if (!state_.MapLoaded) {
        ReportError(this, unread);
        return;
    }
    if (!unread.isEmpty())
        ShowNotice(unread, false);
    // Opening reads ahead only forward and stops at the last file; ShowSeriesFile wraps around.
    if (state_.SeriesIndex + 1 < int(files.size()))
        SeriesAhead->Start(files[state_.SeriesIndex + 1], ReadOptions());
}

void TForm1::EndSeries()
{
    if (state_.SeriesFiles.isEmpty())
        return;
    // With the list empty, StoreSeries writes a count of 0, and RestoreSeries then finds no series
    // at the next start.
    state_.SeriesFiles.clear();
    state_.SeriesIndex = 0;
    StoreSeries();
}

void TForm1::StoreSeries()
{
    if (state_.BatchMode)
        return;
    // The count bounds what RestoreSeries reads, so names stored under higher numbers by a longer
    // series are ignored. Names are numbered from 1, the list from 0.
    StoreInteger(Profile, prefs::SeriesFileCount, int(state_.SeriesFiles.size()));
    for (qsizetype n = 1; n <= state_.SeriesFiles.size(); ++n)
        StoreFileName(Profile, prefs::SeriesFile, state_.SeriesFiles[n - 1], int(n));
}

// FormCreate calls this after LoadRememberedMap, and only when no file was named on the command
// line, since it needs the remembered map loaded to find its place in the list.
void TForm1::RestoreSeries()
{
    if (state_.BatchMode || !state_.MapLoaded)
        return;
    const int count = ReadInteger(Profile, prefs::SeriesFileCount);
    QStringList files;
    for (int n = 1; n <= count; ++n)
        files << ReadFileName(Profile, prefs::SeriesFile, n);
    // Only around the map shown: a series from which it was taken is over.
    const qsizetype at = files.indexOf(state_.MapFileName);
    if (count < 2 || at < 0)
        return;
    state_.SeriesFiles = files;
    state_.SeriesIndex = int(at);
    SyncFrameItems();
    // PaintPicture adds the frame bar's height when that bar is visible, so the window is fitted
    // after the frame items are synced.
    PaintPicture();
    if (at + 1 < files.size())
        SeriesAhead->Start(files[at + 1], ReadOptions());
}

QString TForm1::FrameName(int number) const
{
    // Frames count from 1 in both cases: files of the series, or items of the single map. value()
    // gives an empty name for a number outside the list, where operator[] would not be allowed.
    if (!state_.SeriesFiles.isEmpty())
        return ShownFileName(FileNamePart(state_.SeriesFiles.value(number - 1)));
    return number >= 1 && number <= model_.VarCount
             ? TextOfBytes(model_.MapNames[std::size_t(number)])
             : QString();
}

void TForm1::ShowSeriesFile(int index)
{
    const int count = int(state_.SeriesFiles.size());
    if (index < 0 || index >= count)
        return;
    const QString file = state_.SeriesFiles[index];
    // Stepping goes on past a file that does not read.
    state_.SeriesIndex = index;
    // The file read ahead is used if it is this one; otherwise it is read here, and the window
    // waits for it.
    std::optional<DataFileRead> data = SeriesAhead->Take(file);
    if (!data)
        data = ReadDataFile(FileNameString(file), ReadOptions());
    const int direction = LastStep < 0 ? -1 : 1;
    // Adding count keeps the left side from going negative, since % keeps the sign in C++. With 5
    // files, stepping back from index 0 gives (0 - 1 + 5) % 5 = 4, and forward from 4 gives 10 % 5
    // = 0.
    const int next = (index + direction + count) % count;
    // On failure the model and MapFileName stay those of the picture still shown; only SeriesIndex
    // has moved, so the next step starts from the unreadable file.
    if (data->read.status != MapReadStatus::Ok) {
        ShowNotice(WhyNotRead(*data, file)
                       + QStringLiteral(" The picture shown is the one read before."),
                   false);
        SyncFrameItems();
        SeriesAhead->Start(state_.SeriesFiles[next], ReadOptions());
        return;
    }
    // The item by name, or by number where this file has no item of that name.
    const std::string name =
        state_.MapLoaded && state_.CurrentMap >= 1 && state_.CurrentMap <= model_.VarCount
            ? model_.MapNames[std::size_t(state_.CurrentMap)]
            : std::string();
    // The item's name was copied above because the model holding it is released here.
    // SwitchingFile is set just for the exchange of the two models.
    SwitchingFile = true;
    if (state_.MapLoaded)
        FreeMapData();
    TakeModel(std::move(data->read.model));
    SwitchingFile = false;
    // An empty name skips the search, and of several items with the same name the first is taken.
    // Without a match the loop leaves CurrentMap as it is.
    for (int n = 1; n <= model_.VarCount && !name.empty(); ++n)
        if (model_.MapNames[std::size_t(n)] == name) {
            state_.CurrentMap = n;
            break;
        }
    state_.MapLoaded = true;
    state_.MapFileName = file;
    // A notice about an earlier file goes first, so that this file's own note, if it has one, is
    // what remains.
    HideNotice();
    if (!data->note.empty())
        ShowNotice(TextOfBytes(data->note), false);
    WatchShownFile();
    ComposePicture();
    // Reads ahead in the direction of the last step, so playing backwards finds its next file
    // prepared too.
    SeriesAhead->Start(state_.SeriesFiles[next], ReadOptions());
}

} // namespace tv

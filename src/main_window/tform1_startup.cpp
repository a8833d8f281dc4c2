// Start-up: the command line, the settings file, the preferences, the built
// menus and the remembered map.

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include "main_window/preferences.h"
#include "main_window/tform1.h"
#include "map/color_scales.h"
#include "map/picture_size.h"
#include "platform/console.h"
#include "platform/error_report.h"
#include "platform/file_names.h"
#include "platform/file_paths.h"
#include "platform/modal.h"
#include "platform/text_rules.h"
#include "support/cstm_mssg.h"

namespace tv {

bool TForm1::ReadCommandLine()
{
    const CommandLineVerdict verdict =
        JudgeCommandLine(Environment.ProgramPath, Environment.Arguments);
    if (!verdict.Accepted) {
        QuickNote(verdict.NoteText());
        return false;
    }
    state_.BatchOptions = verdict.Options;
    return true;
}

bool TForm1::FormCreate()
{
    if (!AcceptCommandLine())
        return false;
    state_.UnitText.clear();
    state_.SkipPercentPrompt = false;
    InitScreenMetrics();
    if (!PlaceSettingsFile())
        return false;
    EnterWorkingFolder();
    ReadViewPreferences();
    ReadFixedRange();
    ReadNoDataPreferences();
    ReadFramePreferences();
    ReadOverlayPreferences();
    PlaceWindow();
    RestoreMaximized();
    StartPicture();
    BuildPixelScaleMenu();
    BuildColorScaleMenu();
    LoadRememberedMap();
    if (!SeriesArguments.isEmpty())
        OpenSeries(SeriesArguments);
    else if (!FileArgument.isEmpty())
        OpenFileArgument();
    else
        RestoreSeries();
    state_.Tag = 1;   // start-up is over: moves of the window are stored from now on
    if (state_.BatchMode) {
        // Nobody watches an offscreen run, so it starts at once; with a
        // display the window is shown first, so the user sees what runs.
        ExecuteFromCommandLine->setInterval(IsOffscreen() ? 0 : 100);
        ExecuteFromCommandLine->start();
    }
    return true;
}

// The command line is judged before any setting is read. One data file as
// the only argument opens the window with it, as a file manager starts us.
bool TForm1::AcceptCommandLine()
{
    state_.BatchMode = false;
    FileArgument.clear();
    if (Environment.Arguments.isEmpty())
        return true;
    // Several data files and nothing else: a series, relative to the start folder.
    if (NamesASeries(Environment.Arguments)) {
        SeriesArguments.clear();
        for (const QString& name : Environment.Arguments)
            SeriesArguments << AbsoluteName(CurrentFolder(), name);
        FileArgument = SeriesArguments.front();
        return true;
    }
    if (StartRequestOf(Environment.Arguments) == StartRequest::OpenFile) {
        // Relative to the start folder, before the working folder is entered.
        FileArgument = AbsoluteName(CurrentFolder(), Environment.Arguments.front());
        return true;
    }
    if (!ReadCommandLine())
        return false;
    state_.BatchMode = true;
    return true;
}

// The settings file lives in the start folder, named whole: a folder whose
// path the system cannot take is said, never cut to a parent's name.
bool TForm1::PlaceSettingsFile()
{
    state_.LastDirectory = CurrentFolder();
    if (state_.LastDirectory.isEmpty()) {
        SayOnStandardError(QStringLiteral("the start folder cannot be read, so the settings file "
                                          "has no place."));
        return false;
    }
    Profile.FileName = SettingsFilePath(state_.LastDirectory, Environment.ProgramPath);
    if (const std::optional<QString> problem = PathLimitProblem(Profile.FileName)) {
        SayOnStandardError(QStringLiteral("the settings file %1 cannot be used: %2.")
                               .arg(SettingsFileName(Environment.ProgramPath), *problem));
        return false;
    }
    return true;
}

// The remembered working folder, or the start folder when it is unusable.
void TForm1::EnterWorkingFolder()
{
    const QString workFolder = ReadFileName(Profile, prefs::ApplicationDirectory);
    if (!EnterFolder(workFolder))
        EnterFolder(state_.LastDirectory);
    state_.LastDirectory = CurrentFolder();
}

void TForm1::ReadViewPreferences()
{
    state_.ColorScaleIndex = ReadInteger(Profile, prefs::ColorScale);
    state_.PixelScale = ReadInteger(Profile, prefs::PixelScale);
    // A reduction stands only beside a scale of 1; any other stored number is none.
    state_.PixelReduction = ReadInteger(Profile, prefs::PixelReduction);
    if (state_.PixelScale != 1 || !IsPixelReduction(state_.PixelReduction))
        state_.PixelReduction = 1;
    state_.Inverted = ReadState(Profile, prefs::Invert);
    state_.MapFileName = ReadFileName(Profile, prefs::Map);
}

void TForm1::ReadFixedRange()
{
    state_.RangeBottom = ReadReal(Profile, prefs::RangeBottom);
    state_.RangeTop = ReadReal(Profile, prefs::RangeTop);
    state_.Multiplier = ReadReal(Profile, prefs::Multiplier);
    state_.UseScaleSettings = ReadState(Profile, prefs::UseScaleSettings);
    UseScaleSettings1->setChecked(state_.UseScaleSettings);
    SetRangeCaptions();
}

// The window's place as stored: the client area's corner, the corner that a
// resize stores, so a restart puts the window exactly where it was (the
// window manager adds its frame outside). The first show keeps it on the
// screen. The dialogs' offsets are read when first used.
void TForm1::PlaceWindow()
{
    const int left = ReadInteger(Profile, prefs::MainWindowX);
    const int top = ReadInteger(Profile, prefs::MainWindowY);
    setWindowState(Qt::WindowNoState);
    // A size the user gave is kept; without one the window takes the picture's.
    state_.SavedWidth = ReadInteger(Profile, prefs::MainWindowWidth);
    state_.SavedHeight = ReadInteger(Profile, prefs::MainWindowHeight);
    state_.WindowFollowsPicture = state_.SavedWidth <= 0 || state_.SavedHeight <= 0;
    QSize client = size();
    if (!state_.WindowFollowsPicture) {
        // The first map then shows whole in the stored size: at 100% when it
        // fits, fitted when it does not.
        ViewToReset = true;
        client = QSize(state_.SavedWidth, state_.SavedHeight);
    }
    setGeometry(QRect(QPoint(left, top), client));
    state_.SavedLeft = static_cast<std::int16_t>(left);
    state_.SavedTop = static_cast<std::int16_t>(top);
    state_.DialogOffset.X = -1;
    state_.AboutOffset.X = -1;
}

void TForm1::StartPicture()
{
    ShowEmptyPicture();
}

void TForm1::LoadRememberedMap()
{
    state_.CentralPercent.fill(90);
    state_.MapLoaded = false;
    if (state_.MapFileName.isEmpty()) {
        state_.CurrentMap = 1;
        ComposePicture();
        return;
    }
    state_.CurrentMap = ReadInteger(Profile, prefs::MapItem);
    state_.VarCount = ReadInteger(Profile, prefs::MapItemCount);
    for (int n = 1; n <= state_.VarCount; ++n)
        state_.CentralPercent[n] = ReadInteger(Profile, prefs::CentralPercent, n);
    if (state_.BatchMode || !FileArgument.isEmpty()) {
        // The run, or the file named on the command line, reads its own file
        // next: nobody would see the remembered map, and a bad or blocking
        // one must not hold up an unattended run. That read starts as a read
        // after a loaded map starts: item 1, every percentage 90.
        state_.CentralPercent.fill(90);
        state_.CurrentMap = 1;
        UpdateCaption();
        return;
    }
    if (!IsRegularFile(state_.MapFileName)) {
        // A FIFO or a device is no map and could block every start: it is
        // forgotten like a file that is gone, and so is one that is gone.
        state_.MapFileName.clear();
        state_.CurrentMap = 1;
        ComposePicture();
        return;
    }
    ReadMapFile();
}

// As File, Load with the file confirmed: its folder becomes current, item 1
// is shown, and a file that cannot be read gets the usual message and leaves
// the window empty.
void TForm1::OpenFileArgument()
{
    if (const std::optional<QString> problem = PathLimitProblem(FileArgument)) {
        state_.MapFileName.clear();
        state_.CurrentMap = 1;
        ComposePicture();
        ReportError(this, QStringLiteral("Cannot open \"%1\": %2.")
                              .arg(ShownFileName(FileNamePart(FileArgument)), *problem));
        return;
    }
    if (EnterFolderOf(FileArgument))
        state_.LastDirectory = CurrentFolder();
    state_.MapFileName = FileArgument;
    // Read as Load reads, behind the window, shown first: a FIFO or a huge
    // file never holds it, and after half a second Cancel is offered.
    if (!IsOffscreen())
        show();
    std::optional<DataFileRead> read = ReadInBackground();
    if (!read) {
        // Cancelled: the window stays empty, as after a file that is gone.
        state_.MapFileName.clear();
        state_.CurrentMap = 1;
        ComposePicture();
        return;
    }
    const MapLoadOutcome outcome = LoadMapFile(std::move(read));
    ShowLoadedMap();
    if (state_.MapLoaded)
        return;
    if (outcome.Status == MapReadStatus::Malformed) {
        ReportError(this, outcome.Message);
    } else {
        // The note in its own words, and standard error says which file.
        SayOnStandardError(QStringLiteral("cannot open %1").arg(ShownFileName(FileArgument)));
        QuickNote(FileNotFoundNote);
    }
}

void TForm1::SetRangeCaptions()
{
    NumberScale->setText(RangeCaption(prefs::RangeBottom, state_.RangeBottom));
    ScaleTop1->setText(RangeCaption(prefs::RangeTop, state_.RangeTop));
    Multiplier1->setText(RangeCaption(prefs::Multiplier, state_.Multiplier));
}

void TForm1::BuildPixelScaleMenu()
{
    for (int n = 1; n <= 9; ++n) {
        const QString caption = QStringLiteral("&%1 %2").arg(n).arg(
            n == 1 ? QStringLiteral("pixel/cell") : QStringLiteral("pixels/cell"));
        QAction* item = MakeAction(PixelScale1, caption, QStringLiteral("PCN%1").arg(n), n, true);
        connect(item, &QAction::triggered, this, [this, item] { PixelCellClick(item); });
    }
    // The steps change the saved picture, so they stand here, beside the
    // scales they step through, not with the view's zoom.
    PixelScale1->addSeparator()->setObjectName(QStringLiteral("PCN10"));
    const auto stepItem = [this](const QString& caption, const char* name, QList<QKeySequence> keys,
                                 int step) {
        QAction* action = MakeAction(PixelScale1, caption, QString::fromLatin1(name));
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, [this, step] { StepPixelScale(step); });
        return action;
    };
    // Alt+= too: on many keyboards the plus sign needs Shift.
    LargerPixels =
        stepItem(QStringLiteral("&Larger Pixels"), "LargerPixels",
                 {QKeySequence(Qt::ALT | Qt::Key_Plus), QKeySequence(Qt::ALT | Qt::Key_Equal)}, +1);
    SmallerPixels = stepItem(QStringLiteral("&Smaller Pixels"), "SmallerPixels",
                             {QKeySequence(Qt::ALT | Qt::Key_Minus)}, -1);
    // Pictures smaller than the grid, each pixel the average of k x k cells.
    PixelScale1->addSeparator()->setObjectName(QStringLiteral("PCR1"));
    for (int k = 2; k <= kMaxPixelReduction; k *= 2) {
        QAction* item = MakeAction(PixelScale1, QStringLiteral("1/%1 pixel/cell").arg(k),
                                   QStringLiteral("PCR%1").arg(k), -k, true);
        connect(item, &QAction::triggered, this, [this, item] { PixelCellClick(item); });
    }
}

void TForm1::BuildColorScaleMenu()
{
    for (int n = 1; n <= kColorScaleCount; ++n) {
        QAction* item = MakeAction(ColorScale1, QString::fromLatin1(ColorScaleCaptions[n]),
                                   QStringLiteral("CSN%1").arg(n), n, true);
        connect(item, &QAction::triggered, this, [this, item] { ColorRangeSelectClick(item); });
    }
    QAction* separator = ColorScale1->addSeparator();
    separator->setObjectName(QStringLiteral("CSN19"));
    separator->setData(0);
    InvertColorScale1 = MakeAction(ColorScale1, QStringLiteral("&Invert Color Scale"),
                                   QStringLiteral("CSN20"), 0, true);
    connect(InvertColorScale1, &QAction::triggered, this, &TForm1::InvertColorScale1Click);
    BuildPerceptualScaleItems();
}

} // namespace tv

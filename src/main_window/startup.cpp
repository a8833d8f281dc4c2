// Start-up: the command line, the settings file, the preferences, the built
// menus and the remembered map.

#include <cstdio>

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include "main_window/preferences.h"
#include "main_window/tform1.h"
#include "map/color_scales.h"
#include "platform/error_report.h"
#include "platform/file_names.h"
#include "platform/file_paths.h"
#include "platform/modal.h"
#include "platform/terminal_text.h"
#include "platform/text_rules.h"
#include "support/cstm_mssg.h"

namespace tv {

namespace {

// The executable's file name with its extension replaced by ".INI".
QString SettingsFileName(const QString& programPath)
{
    QString name = QFileInfo(programPath).fileName();
    const int point = name.lastIndexOf(QLatin1Char('.'));
    if (point > 0)
        name.truncate(point);
    return name + QStringLiteral(".INI");
}

// `name` made absolute against `folder`, as a file dialog gives it: "." parts
// and doubled "/" dropped. ".." stays, since a link before it decides where
// it leads.
QString AbsoluteName(const QString& folder, const QString& name)
{
    const QString joined = name.startsWith(u'/') ? name : folder + u'/' + name;
    QStringList parts;
    for (const QString& part : joined.split(u'/', Qt::SkipEmptyParts)) {
        if (part != u".")
            parts << part;
    }
    return u'/' + parts.join(u'/');
}

void SayOnStandardError(const QString& text)
{
    std::fprintf(stderr, "tessaview: %s\n", TerminalBytes(text, LineBreaks::Kept).constData());
    std::fflush(stderr);
}

} // namespace

bool TForm1::ReadCommandLine()
{
    const CommandLineVerdict verdict =
        JudgeCommandLine(Environment.ProgramPath, Environment.Arguments);
    if (!verdict.Accepted) {
        QuickNote(verdict.Note);
        return false;
    }
    BatchOptions = verdict.Options;
    return true;
}

bool TForm1::FormCreate()
{
    if (!AcceptCommandLine())
        return false;
    UnitText.clear();
    SkipPercentPrompt = false;
    InitScreenMetrics();
    if (!PlaceSettingsFile())
        return false;
    EnterWorkingFolder();
    ReadViewPreferences();
    ReadFixedRange();
    ReadNoDataPreferences();
    PlaceWindow();
    StartPicture();
    BuildPixelScaleMenu();
    BuildColorScaleMenu();
    LoadRememberedMap();
    if (!FileArgument.isEmpty())
        OpenFileArgument();
    Tag = 1;   // start-up is over: moves of the window are stored from now on
    if (BatchMode) {
        // Nobody watches an offscreen run, so it starts at once; with a
        // display the window is shown first, as designed.
        ExecuteFromCommandLine->setInterval(IsOffscreen() ? 0 : 100);
        ExecuteFromCommandLine->start();
    }
    return true;
}

// The command line is judged before any setting is read. One data file as
// the only argument opens the window with it, as a file manager starts us.
bool TForm1::AcceptCommandLine()
{
    BatchMode = false;
    FileArgument.clear();
    if (Environment.Arguments.isEmpty())
        return true;
    if (StartRequestOf(Environment.Arguments) == StartRequest::OpenFile) {
        // Relative to the start folder, before the working folder is entered.
        FileArgument = AbsoluteName(CurrentFolder(), Environment.Arguments.front());
        return true;
    }
    if (!ReadCommandLine())
        return false;
    BatchMode = true;
    return true;
}

// The settings file lives in the start folder, named whole: a folder whose
// path the system cannot take is said, never cut to a parent's name.
bool TForm1::PlaceSettingsFile()
{
    LastDirectory = CurrentFolder();
    if (LastDirectory.isEmpty()) {
        SayOnStandardError(QStringLiteral("the start folder cannot be read, so the settings file "
                                          "has no place."));
        return false;
    }
    Profile.FileName = LastDirectory
                     + (LastDirectory.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"))
                     + SettingsFileName(Environment.ProgramPath);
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
        EnterFolder(LastDirectory);
    LastDirectory = CurrentFolder();
}

void TForm1::ReadViewPreferences()
{
    ColorScaleIndex = ReadInteger(Profile, prefs::ColorScale);
    PixelScale = ReadInteger(Profile, prefs::PixelScale);
    Inverted = ReadState(Profile, prefs::Invert);
    MapFileName = ReadFileName(Profile, prefs::Map);
}

void TForm1::ReadFixedRange()
{
    RangeBottom = ReadReal(Profile, prefs::RangeBottom);
    RangeTop = ReadReal(Profile, prefs::RangeTop);
    Multiplier = ReadReal(Profile, prefs::Multiplier);
    UseScaleSettings1->setChecked(ReadState(Profile, prefs::UseScaleSettings));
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
    setGeometry(QRect(QPoint(left, top), size()));
    SavedLeft = static_cast<std::int16_t>(left);
    SavedTop = static_cast<std::int16_t>(top);
    DialogOffset.X = -1;
    AboutOffset.X = -1;
}

void TForm1::StartPicture()
{
    ShowEmptyPicture();
}

void TForm1::LoadRememberedMap()
{
    CentralPercent.fill(90);
    MapLoaded = false;
    if (MapFileName.isEmpty()) {
        CurrentMap = 1;
        ComposePicture();
        return;
    }
    CurrentMap = ReadInteger(Profile, prefs::MapItem);
    VarCount = ReadInteger(Profile, prefs::MapItemCount);
    for (int n = 1; n <= VarCount; ++n)
        CentralPercent[n] = ReadInteger(Profile, prefs::CentralPercent, n);
    if (BatchMode || !FileArgument.isEmpty()) {
        // The run, or the file named on the command line, reads its own file
        // next: nobody would see the remembered map, and a bad or blocking
        // one must not hold up an unattended run. That read starts as a read
        // after a loaded map starts: item 1, every percentage 90.
        CentralPercent.fill(90);
        CurrentMap = 1;
        UpdateCaption();
        return;
    }
    if (!IsRegularFile(MapFileName)) {
        // A FIFO or a device is no map and could block every start: it is
        // forgotten like a file that is gone, and so is one that is gone.
        MapFileName.clear();
        CurrentMap = 1;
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
        MapFileName.clear();
        CurrentMap = 1;
        ComposePicture();
        ReportError(this, QStringLiteral("Cannot open \"%1\": %2.")
                              .arg(ShownFileName(FileNamePart(FileArgument)), *problem));
        return;
    }
    if (EnterFolderOf(FileArgument))
        LastDirectory = CurrentFolder();
    MapFileName = FileArgument;
    const MapLoadOutcome outcome = LoadMapFile();
    ShowLoadedMap();
    if (MapLoaded)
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
    NumberScale->setText(RangeCaption(prefs::RangeBottom, RangeBottom));
    ScaleTop1->setText(RangeCaption(prefs::RangeTop, RangeTop));
    Multiplier1->setText(RangeCaption(prefs::Multiplier, Multiplier));
}

void TForm1::BuildPixelScaleMenu()
{
    for (int n = 1; n <= 9; ++n) {
        const QString caption = QStringLiteral("&%1 %2").arg(n).arg(
            n == 1 ? QStringLiteral("pixel/cell") : QStringLiteral("pixels/cell"));
        QAction* item = PixelScale1->addAction(caption);
        item->setObjectName(QStringLiteral("PCN%1").arg(n));
        item->setData(n);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { PixelCellClick(item); });
    }
}

void TForm1::BuildColorScaleMenu()
{
    for (int n = 1; n <= kColorScaleCount; ++n) {
        QAction* item = ColorScale1->addAction(QString::fromLatin1(ColorScaleCaptions[n]));
        item->setObjectName(QStringLiteral("CSN%1").arg(n));
        item->setData(n);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { ColorRangeSelectClick(item); });
    }
    QAction* separator = ColorScale1->addSeparator();
    separator->setObjectName(QStringLiteral("CSN19"));
    separator->setData(0);
    QAction* invert = ColorScale1->addAction(QStringLiteral("&Invert Color Scale"));
    invert->setObjectName(QStringLiteral("CSN20"));
    invert->setData(0);
    invert->setCheckable(true);
    connect(invert, &QAction::triggered, this, &TForm1::InvertColorScale1Click);
    BuildPerceptualScaleItems();
}

} // namespace tv

// Start-up: the command line, the settings file, the preferences, the built
// menus and the remembered map.

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include "main_window/preferences.h"
#include "main_window/tform1.h"
#include "map/color_scales.h"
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
    PlaceSettingsFile();
    EnterWorkingFolder();
    ReadViewPreferences();
    ReadFixedRange();
    PlaceWindow();
    StartPicture();
    BuildPixelScaleMenu();
    BuildColorScaleMenu();
    LoadRememberedMap();
    Tag = 1;   // start-up is over: moves of the window are stored from now on
    if (BatchMode)
        ExecuteFromCommandLine->start();
    return true;
}

// The command line is judged before any setting is read.
bool TForm1::AcceptCommandLine()
{
    BatchMode = false;
    if (Environment.Arguments.isEmpty())
        return true;
    if (!ReadCommandLine())
        return false;
    BatchMode = true;
    return true;
}

// The settings file lives in the start folder.
void TForm1::PlaceSettingsFile()
{
    LastDirectory = CutToLength(QDir::currentPath());
    Profile.FileName = LastDirectory
                     + (LastDirectory.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"))
                     + SettingsFileName(Environment.ProgramPath);
}

// The remembered working folder, or the start folder when it is unusable.
void TForm1::EnterWorkingFolder()
{
    const QString workFolder = ReadText(Profile, prefs::ApplicationDirectory);
    if (workFolder.isEmpty() || !QDir::setCurrent(workFolder))
        QDir::setCurrent(LastDirectory);
    LastDirectory = CutToLength(QDir::currentPath());
}

void TForm1::ReadViewPreferences()
{
    ColorScaleIndex = ReadInteger(Profile, prefs::ColorScale);
    PixelScale = ReadInteger(Profile, prefs::PixelScale);
    Inverted = ReadState(Profile, prefs::Invert);
    MapFileName = CutToLength(ReadText(Profile, prefs::Map));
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
    ReadMapFile();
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
}

} // namespace tv

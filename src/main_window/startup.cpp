// Start-up: the command line, the settings file, the preferences, the built
// menus and the remembered map.

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include "main_window/tform1.h"
#include "map/color_scales.h"
#include "platform/bitmap_canvas.h"
#include "platform/number_text.h"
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

std::int32_t ReadInteger(TProfile& profile, const QString& entry, const QString& defaultText)
{
    profile.Entry = entry;
    profile.DefaultText = defaultText;
    return profile.Value();
}

// A stored value outside its range is not taken: the default stands instead.
std::int32_t ReadInRange(TProfile& profile, const QString& entry, std::int32_t defaultValue,
                         std::int32_t low, std::int32_t high, std::int32_t fallback)
{
    const std::int32_t value = ReadInteger(profile, entry, QString::number(defaultValue));
    return value < low || value > high ? fallback : value;
}

float ReadReal(TProfile& profile, const QString& entry, const QString& defaultText,
               float defaultValue)
{
    profile.Entry = entry;
    profile.DefaultText = defaultText;
    // A stored number beyond the float range would turn into infinity.
    const std::optional<long double> value = TextToReal(profile.Text());
    const std::optional<float> rounded = value ? ToFloat(*value) : std::nullopt;
    return rounded.value_or(defaultValue);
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
    // 1. The command line is judged before any setting is read.
    BatchMode = false;
    if (!Environment.Arguments.isEmpty()) {
        if (!ReadCommandLine())
            return false;
        BatchMode = true;
    }
    // 2.
    UnitText.clear();
    SkipPercentPrompt = false;
    // 3.
    InitScreenMetrics();
    // 4. The settings file lives in the start folder.
    LastDirectory = QDir::currentPath().left(255);
    Profile.FileName = LastDirectory + (LastDirectory.endsWith(QLatin1Char('/')) ? QString()
                                                                                  : QStringLiteral("/"))
                     + SettingsFileName(Environment.ProgramPath);
    // 5. Working folder.
    Profile.Section = QStringLiteral("main");
    Profile.Entry = QStringLiteral("ApplicationDirectory");
    Profile.DefaultText = QString();
    const QString workFolder = Profile.Text();
    if (workFolder.isEmpty() || !QDir::setCurrent(workFolder))
        QDir::setCurrent(LastDirectory);
    LastDirectory = QDir::currentPath().left(255);
    // 6. View preferences.
    ColorScaleIndex = ReadInRange(Profile, QStringLiteral("ColorScale"), 9, 1, kColorScaleCount, 9);
    PixelScale = ReadInRange(Profile, QStringLiteral("Scale"), 4, 1, 9, 4);
    Profile.Entry = QStringLiteral("Invert");
    Profile.DefaultText = QStringLiteral("TRUE");
    Inverted = Profile.State();
    Profile.Entry = QStringLiteral("Map");
    Profile.DefaultText = QString();
    MapFileName = Profile.Text().left(255);
    // 7. Fixed range.
    RangeBottom = ReadReal(Profile, QStringLiteral("ScaleMin"), QStringLiteral("0"), 0.0f);
    RangeTop = ReadReal(Profile, QStringLiteral("ScaleMax"), QStringLiteral("1"), 1.0f);
    Multiplier = ReadReal(Profile, QStringLiteral("ScaleFac"), QStringLiteral("1"), 1.0f);
    Profile.Entry = QStringLiteral("ScaleUse");
    Profile.DefaultText = QStringLiteral("FALSE");
    UseScaleSettings1->setChecked(Profile.State());
    // 8.
    SetRangeCaptions();
    // 9. A remembered map; step 14 turns this into the loaded state.
    MapLoaded = !MapFileName.isEmpty();
    // 10. Window position, as stored.
    Profile.Section = QStringLiteral("locations");
    const int left = ReadInteger(Profile, QStringLiteral("MainWindowLocX"), QStringLiteral("200"));
    const int top = ReadInteger(Profile, QStringLiteral("MainWindowLocY"), QStringLiteral("100"));
    setWindowState(Qt::WindowNoState);
    move(left, top);
    SavedLeft = static_cast<std::int16_t>(left);
    SavedTop = static_cast<std::int16_t>(top);
    DialogOffset.X = -1;
    AboutOffset.X = -1;
    // 11.
    Picture = NewBitmap(300, 20);
    PaintPicture();
    // 12, 13.
    BuildPixelScaleMenu();
    BuildColorScaleMenu();
    // 14. Map.
    CentralPercent.fill(90);
    if (MapLoaded) {
        Profile.Section = QStringLiteral("main");
        CurrentMap = ReadInteger(Profile, QStringLiteral("MapProperty"), QStringLiteral("1"));
        VarCount = ReadInRange(Profile, QStringLiteral("MapPropertyVars"), 1, 0, kMaxMapItems, 0);
        for (int n = 1; n <= VarCount; ++n)
            CentralPercent[n] =
                ReadInRange(Profile, QStringLiteral("MapScaleRangeFraction%1").arg(n), 90, 0, 100, 90);
        MapLoaded = false;
        ReadMapFile();
    } else {
        CurrentMap = 1;
        ComposePicture();
    }
    // 15, 16.
    Tag = 1;
    if (BatchMode)
        ExecuteFromCommandLine->start();
    return true;
}

void TForm1::SetRangeCaptions()
{
    NumberScale->setText(QStringLiteral("     Range &Bottom (") + FormatGeneral15(RangeBottom)
                         + QLatin1Char(')'));
    ScaleTop1->setText(QStringLiteral("     Range &Top (") + FormatGeneral15(RangeTop)
                       + QLatin1Char(')'));
    Multiplier1->setText(QStringLiteral("     &Multiplier (") + FormatGeneral15(Multiplier)
                         + QLatin1Char(')'));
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

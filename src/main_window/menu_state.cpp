// Keeping the menus, the caption and the stored preferences in step with the
// state, and composing the picture.

#include "main_window/menu_state.h"

#include <QAction>
#include <QMenu>

#include "main_window/tform1.h"
#include "map/color_scales.h"
#include "map/map_picture.h"
#include "platform/error_report.h"
#include "platform/text_decoding.h"

namespace tv {

QString StripAmpersands(const QString& caption)
{
    QString out;
    for (const QChar ch : caption.left(14))
        if (ch != QLatin1Char('&'))
            out += ch;
    return out;
}

QString FileNamePart(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

namespace {

// Compare before write: the stored value is read with the default start-up
// uses and written only when it reads differently, so recomposing never
// rewrites the file and a fresh file holds only what differs from defaults.
void StoreInteger(TProfile& profile, const QString& entry, const QString& defaultText,
                  std::int32_t value)
{
    profile.Section = QStringLiteral("main");
    profile.Entry = entry;
    profile.DefaultText = defaultText;
    if (profile.Value() != value)
        profile.SetValue(value);
}

} // namespace

void TForm1::SyncColorScaleMenu()
{
    for (int n = 1; n <= kColorScaleCount; ++n)
        if (QAction* item = ItemAt(ColorScale1, n))
            item->setChecked(false);
    if (QAction* item = ItemAt(ColorScale1, ColorScaleIndex))
        item->setChecked(true);
    StoreInteger(Profile, QStringLiteral("ColorScale"), QStringLiteral("9"), ColorScaleIndex);
}

void TForm1::SyncPixelScaleMenu()
{
    for (int n = 1; n <= 9; ++n)
        if (QAction* item = ItemAt(PixelScale1, n))
            item->setChecked(false);
    if (QAction* item = ItemAt(PixelScale1, PixelScale))
        item->setChecked(true);
    StoreInteger(Profile, QStringLiteral("Scale"), QStringLiteral("4"), PixelScale);
}

void TForm1::SyncInvertItem()
{
    if (QAction* item = ItemAt(ColorScale1, 20))
        item->setChecked(Inverted);
    Profile.Section = QStringLiteral("main");
    Profile.Entry = QStringLiteral("Invert");
    Profile.DefaultText = QStringLiteral("TRUE");
    if (Profile.State() != Inverted)
        Profile.SetState(Inverted);
}

void TForm1::SyncMapMenu()
{
    Map1->setEnabled(MapLoaded);
    Map1->menuAction()->setEnabled(MapLoaded);
    if (MapLoaded) {
        for (int n = 1; n <= VarCount; ++n) {
            QAction* item = ItemAt(Map1, n);
            if (!item)
                continue;
            item->setChecked(false);
            item->setText(TextOfBytes(Model.MapNames[n]) + QStringLiteral(" [")
                          + QString::number(CentralPercent[n]) + QStringLiteral("%]"));
        }
        if (QAction* item = ItemAt(Map1, CurrentMap))
            item->setChecked(true);
    }
    StoreInteger(Profile, QStringLiteral("MapProperty"), QStringLiteral("1"), CurrentMap);

    Profile.Entry = QStringLiteral("Map");
    Profile.DefaultText = QString();
    if (Profile.Text() != MapFileName)
        Profile.SetText(MapFileName);

    StoreInteger(Profile, QStringLiteral("MapPropertyVars"), QStringLiteral("1"), VarCount);
    for (int n = 1; n <= VarCount && n <= kMaxMapItems; ++n)
        StoreInteger(Profile, QStringLiteral("MapScaleRangeFraction%1").arg(n),
                     QStringLiteral("90"), CentralPercent[n]);
}

void TForm1::UpdateCaption()
{
    if (!MapLoaded) {
        setWindowTitle(QStringLiteral("No map"));
        return;
    }
    QString caption = FileNamePart(MapFileName) + QStringLiteral(", ")
                    + TextOfBytes(Model.MapNames[CurrentMap]) + QStringLiteral(" (")
                    + StripAmpersands(QString::fromLatin1(ColorScaleCaptions[ColorScaleIndex]))
                    + QStringLiteral(", ") + QString::number(PixelScale)
                    + QStringLiteral(" pixels/cell, ");
    if (Inverted)
        caption += QStringLiteral("inverted");
    caption += QLatin1Char(')');
    setWindowTitle(caption);
}

bool TForm1::FixedRangeInForce() const
{
    return BatchMode || UseScaleSettings1->isChecked();
}

bool TForm1::ComposePicture()
{
    SyncColorScaleMenu();
    SyncPixelScaleMenu();
    SyncInvertItem();
    SyncMapMenu();
    UpdateCaption();
    if (!MapLoaded || DeferDrawing)
        return true;

    ViewSettings view;
    view.CurrentMap = CurrentMap;
    view.CentralPercent = CentralPercent[CurrentMap];
    view.PixelScale = PixelScale;
    view.Inverted = Inverted;
    view.ColorScaleIndex = ColorScaleIndex;
    view.FixedRange = FixedRangeInForce();
    view.RangeBottom = RangeBottom;
    view.RangeTop = RangeTop;
    view.Multiplier = Multiplier;
    view.UnitText = UnitText;
    QString error;
    if (!DrawMapPicture(Model, view, Picture, &error)) {
        LastReadError = error;
        if (!QuietReadErrors)
            ReportError(this, error);
        return false;
    }
    PaintPicture();
    return true;
}

} // namespace tv

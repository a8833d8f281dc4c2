// Keeping the menus, the caption and the stored preferences in step with the
// state, and composing the picture.

#include "main_window/menu_state.h"

#include <QAction>
#include <QMenu>

#include "main_window/preferences.h"
#include "main_window/tform1.h"
#include "map/color_scales.h"
#include "map/perceptual_scales.h"
#include "map/map_picture.h"
#include "platform/error_report.h"
#include "platform/file_names.h"
#include "platform/ini_file.h"
#include "platform/text_decoding.h"
#include "platform/text_rules.h"

namespace tv {

QString StripAmpersands(const QString& caption)
{
    QString out;
    // The cut comes before the "&" is dropped, so an "&" uses up one of the places:
    // "&ABCDEFGHIJKLMNO" is cut to "&ABCDEFGHIJKLM" and gives 13 letters.
    for (const QChar ch : CutToLength(caption, ColorScaleNameTable::kMaxCaptionLength))
        if (ch != QLatin1Char('&'))
            out += ch;
    return out;
}

void TForm1::SyncColorScaleMenu()
{
    // Clears every mark and then sets one, so a mark from an earlier choice cannot stay. A scale's
    // number is not its place in the menu, hence ColorScaleMenuPosition in both steps.
    for (int n = 1; n <= kAllColorScaleCount; ++n)
        if (QAction* item = ItemAt(ColorScale1, ColorScaleMenuPosition(n)))
            item->setChecked(false);
    if (QAction* item = ItemAt(ColorScale1, ColorScaleMenuPosition(ColorScaleIndex)))
        item->setChecked(true);
    StoreInteger(Profile, prefs::ColorScale, ColorScaleIndex);
}

void TForm1::SyncPixelScaleMenu()
{
    // Here the scale itself is the item's position, unlike the colour scales.
    for (int n = 1; n <= 9; ++n)
        if (QAction* item = ItemAt(PixelScale1, n))
            item->setChecked(false);
    if (QAction* item = ItemAt(PixelScale1, PixelScale))
        item->setChecked(true);
    StoreInteger(Profile, prefs::PixelScale, PixelScale);
}

void TForm1::SyncInvertItem()
{
    // Found by its fixed position, so this number has to follow if items are added or moved above
    // it.
    if (QAction* item = ItemAt(ColorScale1, 20))
        item->setChecked(Inverted);
    StoreState(Profile, prefs::Invert, Inverted);
}

void TForm1::SyncMapMenu()
{
    Map1->setEnabled(MapLoaded);
    // The menu's own action is what the menu bar shows as its title, so it is switched along with
    // the menu.
    Map1->menuAction()->setEnabled(MapLoaded);
    // Only a map's picture is worth saving; without one the picture is blank.
    Save1->setEnabled(MapLoaded);
    if (MapLoaded) {
        // Map items count from 1. Each text is rebuilt from the model and its percentage, for
        // example "Name [50%]", so a changed percentage shows after the next refresh.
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
    // Stored with or without a map: after a failed picture this records the cleared file name and
    // map item 1.
    StoreInteger(Profile, prefs::MapItem, CurrentMap);
    StoreFileName(Profile, prefs::Map, MapFileName);
    StoreInteger(Profile, prefs::MapItemCount, VarCount);
    // Only the first kMaxMapItems percentages are stored, though the menu above goes through all
    // VarCount items.
    for (int n = 1; n <= VarCount && n <= kMaxMapItems; ++n)
        StoreInteger(Profile, prefs::CentralPercent, CentralPercent[n], n);
}

namespace {
// Qt takes "[*]" in a title for its modified marker and shows "[*][*]" as "[*]".
QString LiteralTitle(QString caption)
{
    return caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}
} // namespace

void TForm1::UpdateCaption()
{
    // Returns before the map names are used, as without a map there is no current name to show.
    if (!MapLoaded) {
        setWindowTitle(QStringLiteral("No map"));
        return;
    }
    QString caption = ShownFileName(FileNamePart(MapFileName)) + QStringLiteral(", ")
                    + TextOfBytes(Model.MapNames[CurrentMap]) + QStringLiteral(" (")
                    + StripAmpersands(QString::fromLatin1(ScaleCaption(ColorScaleIndex)))
                    + QStringLiteral(", ") + QString::number(PixelScale)
                    + QStringLiteral(" pixels/cell, ");
    if (Inverted)
        caption += QStringLiteral("inverted");
    caption += QLatin1Char(')');
    setWindowTitle(LiteralTitle(caption));
}

// A batch run uses the fixed range whatever the menu item says; otherwise the checked item
// decides.
bool TForm1::FixedRangeInForce() const
{
    return BatchMode || UseScaleSettings1->isChecked();
}

ViewSettings TForm1::CurrentView() const
{
    // Gathers the window's drawing choices into one value for DrawMapPicture. The percentage is
    // the current map item's own, so CurrentMap must be a valid index.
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
    view.NoData = NoData;
    return view;
}

void TForm1::RefreshState()
{
    // The stored choices go to the settings file in one replace.
    const IniWriteGroup settings;
    // These calls store their values while `settings` is alive, so they have to stay within its
    // scope to be written together.
    SyncColorScaleMenu();
    SyncPixelScaleMenu();
    SyncInvertItem();
    SyncMapMenu();
    UpdateCaption();
}

TForm1::DrawOutcome TForm1::DrawPicture()
{
    // Having no map is not a failure: the empty picture is shown and the outcome is the same
    // default one that a successful draw returns.
    if (!MapLoaded) {
        ShowEmptyPicture();
        return {};
    }
    DrawOutcome outcome;
    // On failure the reason travels back in the outcome, and PaintPicture is not called.
    if (!DrawMapPicture(Model, CurrentView(), Picture, &outcome.Message)) {
        outcome.Drawn = false;
        return outcome;
    }
    PaintPicture();
    return outcome;
}

bool TForm1::ComposePicture()
{
    // Menus, caption and stored settings are brought up to date before drawing, and once more
    // below if the map has to be dropped.
    RefreshState();
    const DrawOutcome outcome = DrawPicture();
    if (outcome.Drawn)
        return true;
    // A map whose picture cannot be made is dropped like a file that cannot
    // be read, so no earlier picture stays on show or can be saved as its.
    const QString file = ShownFileName(MapFileName);
    // The name was copied above because it is cleared here. All of this state is reset before
    // RefreshState, so that the menus, the caption and the settings agree that no map is loaded.
    FreeMapData();
    MapLoaded = false;
    MapFileName.clear();
    CurrentMap = 1;
    RefreshState();
    ShowEmptyPicture();
    // Reported last, when the window already shows its empty state.
    ReportError(this, file + QStringLiteral(": ") + outcome.Message);
    return false;
}

} // namespace tv

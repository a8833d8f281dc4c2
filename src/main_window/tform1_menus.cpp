// Keeping the menus, the caption and the stored preferences in step with the
// state, and composing the picture.

#include <utility>

#include <QAction>
#include <QMenu>

#include "main_window/picture_view.h"
#include "main_window/preferences.h"
#include "main_window/tform1.h"
#include "main_window/window_caption.h"
#include "map/color_scales.h"
#include "map/map_picture.h"
#include "map/perceptual_scales.h"
#include "map/picture_size.h"
#include "platform/error_report.h"
#include "platform/file_names.h"
#include "platform/ini_file.h"
#include "platform/text_decoding.h"
#include "platform/text_rules.h"

namespace tv {

namespace {
// Where the view finds the grid, the bar and the labels in the picture.
PictureParts PartsOf(const MapModel& model, const ViewSettings& view)
{
    const PictureLayout layout = ComputePictureLayout(model, view);
    const PictureLabels labels = ComputePictureLabels(model, view, layout);
    PictureParts parts;
    parts.GridHeight = layout.GridHeight;
    const PictureGrid grid = PictureGridOf(model, view);
    parts.Cell = grid.Scale;
    parts.BottomLabel =
        QRect(labels.Bottom.Left, labels.Bottom.Top, labels.Bottom.Width, layout.TextHeight);
    parts.TopLabel = QRect(labels.Top.Left, labels.Top.Top, labels.Top.Width, layout.TextHeight);
    // The tick rows follow the bar's five rows of cells.
    parts.TickTop = layout.GridHeight + 5 * grid.Scale;
    parts.TickRows = grid.Scale;
    parts.TickLeft = layout.BarLeft + layout.TickOffset;
    parts.TickRight = layout.BarRight - layout.TickOffset;
    parts.Reduction = grid.Reduction;
    return parts;
}
} // namespace

void TForm1::SyncColorScaleMenu()
{
    for (int n = 1; n <= kAllColorScaleCount; ++n)
        if (QAction* item = ItemAt(ColorScale1, ColorScaleMenuPosition(n)))
            item->setChecked(false);
    if (QAction* item = ItemAt(ColorScale1, ColorScaleMenuPosition(state_.ColorScaleIndex)))
        item->setChecked(true);
    StoreInteger(Profile, prefs::ColorScale, state_.ColorScaleIndex);
}

void TForm1::SyncPixelScaleMenu()
{
    for (int n = 1; n <= 9; ++n)
        if (QAction* item = ItemAt(PixelScale1, n))
            item->setChecked(false);
    for (int k = 2; k <= kMaxPixelReduction; k *= 2)
        if (QAction* item = ReductionItem(k))
            item->setChecked(false);
    if (QAction* item = state_.PixelReduction > 1 ? ReductionItem(state_.PixelReduction)
                                                  : ItemAt(PixelScale1, state_.PixelScale))
        item->setChecked(true);
    StoreInteger(Profile, prefs::PixelScale, state_.PixelScale);
    StoreInteger(Profile, prefs::PixelReduction, state_.PixelReduction);
}

void TForm1::SyncInvertItem()
{
    if (InvertColorScale1)
        InvertColorScale1->setChecked(state_.Inverted);
    StoreState(Profile, prefs::Invert, state_.Inverted);
}

void TForm1::SyncMapMenu()
{
    Map1->setEnabled(state_.MapLoaded);
    Map1->menuAction()->setEnabled(state_.MapLoaded);
    // Only a map's picture is worth saving; without one the picture is blank.
    Save1->setEnabled(state_.MapLoaded);
    if (Reload1)
        Reload1->setEnabled(state_.MapLoaded);
    if (state_.MapLoaded) {
        for (int n = 1; n <= state_.VarCount; ++n) {
            QAction* item = ItemAt(Map1, n);
            if (!item)
                continue;
            item->setChecked(false);
            item->setText(TextOfBytes(model_.MapNames[n]) + QStringLiteral(" [")
                          + QString::number(state_.CentralPercent[n]) + QStringLiteral("%]"));
        }
        if (QAction* item = ItemAt(Map1, state_.CurrentMap))
            item->setChecked(true);
    }
    StoreInteger(Profile, prefs::MapItem, state_.CurrentMap);
    StoreFileName(Profile, prefs::Map, state_.MapFileName);
    StoreInteger(Profile, prefs::MapItemCount, state_.VarCount);
    for (int n = 1; n <= state_.VarCount && n <= kMaxMapItems; ++n)
        StoreInteger(Profile, prefs::CentralPercent, state_.CentralPercent[n], n);
}

void TForm1::UpdateCaption()
{
    CaptionFacts facts;
    facts.MapLoaded = state_.MapLoaded;
    if (state_.MapLoaded) {
        facts.MapFileName = state_.MapFileName;
        facts.MapName = model_.MapNames[state_.CurrentMap];
        facts.ColorScaleIndex = state_.ColorScaleIndex;
        facts.PixelScale = state_.PixelScale;
        facts.PixelReduction = state_.PixelReduction;
        facts.Inverted = state_.Inverted;
    }
    setWindowTitle(WindowCaption(facts));
}

bool TForm1::FixedRangeInForce() const
{
    return tv::FixedRangeInForce(state_);
}

ViewSettings TForm1::CurrentView() const
{
    return ViewOf(state_);
}

void TForm1::RefreshState()
{
    // The stored choices go to the settings file in one replace.
    const IniWriteGroup settings;
    SyncColorScaleMenu();
    SyncPixelScaleMenu();
    SyncInvertItem();
    SyncMapMenu();
    UpdateCaption();
    SyncFrameItems();
}

TForm1::DrawOutcome TForm1::DrawPicture(std::optional<QImage> drawn)
{
    if (!state_.MapLoaded) {
        ShowEmptyPicture();
        return {};
    }
    if (Tiles)
        return DrawTiledPicture();
    DrawOutcome outcome;
    const ViewSettings view = CurrentView();
    // Drawn ahead on the worker threads while playing: the same picture.
    if (drawn && !drawn->isNull()) {
        View->SetPicture(std::move(*drawn), PartsOf(model_, view));
        PaintPicture();
        return outcome;
    }
    // Drawn over in place; a picture that cannot be made leaves it as it was.
    QImage picture = View->TakePicture();
    outcome.Drawn = DrawMapPicture(model_, view, picture, &outcome.Message);
    if (!outcome.Drawn) {
        View->SetPicture(std::move(picture), View->Parts());
        return outcome;
    }
    View->SetPicture(std::move(picture), PartsOf(model_, view));

    PaintPicture();
    return outcome;
}

bool TForm1::ComposePicture()
{
    return ComposeFrame(std::nullopt);
}

bool TForm1::ComposeFrame(std::optional<QImage> drawn)
{
    RefreshState();
    const DrawOutcome outcome = DrawPicture(std::move(drawn));
    if (outcome.Drawn) {
        SyncOverlays();
        return true;
    }
    // A map whose picture cannot be made is dropped like a file that cannot
    // be read, so no earlier picture stays on show or can be saved as its.
    const QString file = ShownFileName(state_.MapFileName);
    FreeMapData();
    state_.MapLoaded = false;
    state_.MapFileName.clear();
    state_.CurrentMap = 1;
    RefreshState();
    ShowEmptyPicture();
    SyncOverlays();
    ReportError(this, file + QStringLiteral(": ") + outcome.Message);
    return false;
}

} // namespace tv

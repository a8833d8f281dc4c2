// The commands that change how the map is drawn, and About.

#include <optional>

#include <QAction>

#include "main_window/preferences.h"
#include "main_window/tform1.h"
#include "platform/error_report.h"
#include "platform/file_names.h"
#include "platform/number_text.h"
#include "support/cstm_mssg.h"
#include "support/selct_int.h"
#include "support/slct_sngl.h"

namespace tv {

// Handles the menu commands that change how the map is drawn, along with the About box. A handler
// puts its choice into state_ first and then calls ComposePicture, which takes no arguments, so
// the state must be complete before that call. The three number commands for the range and
// multiplier go through AskRangeValue, which also stores the value and updates the menu caption. A
// pixel scale is checked against the loaded map before any state changes.
const QString AboutText = QStringLiteral(
    "Maps variables with preferences.  Optional command line must use \"LOAD=\", \"MAP=\", "
    "\"SAVE=\", \"COLOR=\", \"INVERT=\", \"PIXEL=\", \"FACT=\", \"RANGE=\", and \"UNIT=\", in any "
    "order and optionally \"MULT=\" and \"POSTER=\"."
    "\r\r"
    "2026-12-22, the Tessaview team"
    "\r"
    "Tessaview Project");

namespace {
const QString kEnterANumber = QStringLiteral("Enter A Number");
// The percentage prompt and the range prompts share this key and state_.DialogOffset, so moving
// one moves where the others open.
const QString kNumberDialogPlace = KeyOf(prefs::NumberDialogPlace);
const QString kAboutPlace = KeyOf(prefs::AboutPlace);
} // namespace

// Selects the item whose number the action carries; the percentage is kept per item, so switching
// items brings back each one's own.
void TForm1::MapParamClick(QAction* item)
{
    if (!item)
        return;
    state_.CurrentMap = item->data().toInt();
    // The skip flag works once: it is cleared below on either path, so code that wants no prompt
    // must set it before each call.
    if (!state_.SkipPercentPrompt) {
        TSelctIntDlg dialog(this);
        RestoreDialogPosition(Profile, this, &dialog, state_.DialogOffset, kNumberDialogPlace, 1);
        std::int32_t percent = state_.CentralPercent[state_.CurrentMap];
        dialog.SelectInteger(kEnterANumber,
                             QStringLiteral("What central part of the color scale is to be used (%)?"),
                             QString(), percent, 0, 100, 10);
        state_.CentralPercent[state_.CurrentMap] = percent;
        SaveDialogPosition(Profile, this, &dialog, state_.DialogOffset, kNumberDialogPlace);
    }
    state_.SkipPercentPrompt = false;
    ComposePicture();
}

void TForm1::ColorRangeSelectClick(QAction* item)
{
    state_.ColorScaleIndex = item->data().toInt();
    ComposePicture();
}

void TForm1::PixelCellClick(QAction* item)
{
    // The items below the second separator carry -k for 1/k pixel a cell.
    const int data = item->data().toInt();
    // The sign picks the case: 3 gives wanted 3 and reduction 1, while -4 gives wanted 1 and
    // reduction 4, so at least one of the two is 1.
    const int wanted = data < 0 ? 1 : data;
    const int reduction = data < 0 ? -data : 1;
    // A step too far is refused, and the map, its choices and the stored
    // scale stay as they were; only the menu's mark, which Qt moved, goes back.
    // A raster read a window at a time is never drawn whole: any scale does.
    if (state_.MapLoaded && !Tiles) {
        if (const std::optional<QString> problem = PictureSizeProblem(model_, wanted, reduction)) {
            SyncPixelScaleMenu();
            ReportError(this,
                        ShownFileName(state_.MapFileName) + QStringLiteral(": ") + *problem
                            + QStringLiteral(" The pixel scale stays at %1.")
                                  .arg(PixelScaleText(state_.PixelScale, state_.PixelReduction)));
            return;
        }
    }
    state_.PixelScale = wanted;
    state_.PixelReduction = reduction;
    ComposePicture();
}

void TForm1::InvertColorScale1Click()
{
    state_.Inverted = !state_.Inverted;
    ComposePicture();
}

void TForm1::UseScaleSettings1Click()
{
    // The mark is set from the state rather than left to the click, so menu, state and stored
    // preference agree.
    state_.UseScaleSettings = !state_.UseScaleSettings;
    UseScaleSettings1->setChecked(state_.UseScaleSettings);
    StoreState(Profile, prefs::UseScaleSettings, state_.UseScaleSettings);
    ComposePicture();
}

// The number is a reference to the caller's state_ field, so nothing is copied back afterwards.
// The inner block destroys the dialog before the picture is composed again.
void TForm1::AskRangeValue(float& number, const QString& prompt, const Preference& preference,
                           QAction* item)
{
    {
        TSlctSnglDlg dialog(this);
        RestoreDialogPosition(Profile, this, &dialog, state_.DialogOffset, kNumberDialogPlace, 1);
        dialog.SelectReal(kEnterANumber, prompt, QString(), number);
        SaveDialogPosition(Profile, this, &dialog, state_.DialogOffset, kNumberDialogPlace);
    }
    // The caption follows the stored text, so it changes only when that does.
    if (StoreReal(Profile, preference, FormatGeneral15(number)))
        item->setText(RangeCaption(preference, number));
    // With the scale settings off, the new number waits in state_ until UseScaleSettings1Click
    // turns them on and redraws.
    if (state_.UseScaleSettings)
        ComposePicture();
}

void TForm1::NumberScaleClick()
{
    AskRangeValue(state_.RangeBottom, QStringLiteral("What is the value of the bottom of the range to be used?"),
                  prefs::RangeBottom, NumberScale);
}

void TForm1::ScaleTop1Click()
{
    AskRangeValue(state_.RangeTop, QStringLiteral("What is the value of the top of the range to be used?"),
                  prefs::RangeTop, ScaleTop1);
}

// The multiplier follows the same rule as the range ends: it redraws at once only while the scale
// settings are in use.
void TForm1::Multiplier1Click()
{
    AskRangeValue(state_.Multiplier, QStringLiteral("What is the value of the multiplier to be used?"),
                  prefs::Multiplier, Multiplier1);
}

void TForm1::AboutClick()
{
    PositionedMessage(this, Profile, this, state_.AboutOffset, kAboutPlace, 1,
                      QStringLiteral("About Tessaview"), AboutText, 5, ButtonOK, false);
}

} // namespace tv

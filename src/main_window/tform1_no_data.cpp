// The perceptual scales' items of the Color Scale menu, and the File menu's
// no-data value and colour: their items, their stored preferences and their
// commands.

#include <QAction>
#include <QColor>
#include <QColorDialog>
#include <QMenu>

#include "main_window/preferences.h"
#include "main_window/tform1.h"
#include "map/perceptual_scales.h"
#include "platform/modal.h"
#include "platform/number_text.h"
#include "support/position.h"
#include "support/slct_sngl.h"

namespace tv {

namespace {
// The separator and the Invert item stand between the eighteen and the seven.
constexpr int kPerceptualMenuGap = 3;
} // namespace

int TForm1::ColorScaleMenuPosition(int n)
{
    return n > kColorScaleCount ? n + kPerceptualMenuGap : n;
}

// Appended after "&Invert Color Scale", so every earlier item keeps its
// position; named "CSP" and the number, since "CSN19" and "CSN20" are taken.
void TForm1::BuildPerceptualScaleItems()
{
    QAction* separator = ColorScale1->addSeparator();
    separator->setObjectName(QStringLiteral("CSP0"));
    separator->setData(0);
    for (const PerceptualScale& scale : PerceptualScales) {
        QAction* item = MakeAction(ColorScale1, QString::fromLatin1(scale.Caption),
                                   QStringLiteral("CSP%1").arg(scale.Number), scale.Number, true);
        connect(item, &QAction::triggered, this, [this, item] { ColorRangeSelectClick(item); });
    }
}

void TForm1::BuildNoDataItems()
{
    QAction* separator = File1->addSeparator();
    separator->setObjectName(QStringLiteral("NoDataN"));
    NoDataValue1 = MakeAction(File1, QStringLiteral("&No-data value..."), QStringLiteral("NoDataValue1"),
                              std::nullopt, true);
    // Qt flips the mark before it signals; the command sets it itself.
    connect(NoDataValue1, &QAction::triggered, this, [this] {
        NoDataValue1->setChecked(state_.NoData.InForce);
        NoDataValue1Click();
    });
    NoDataColour1 = MakeAction(File1, QStringLiteral("No-data &colour..."), QStringLiteral("NoDataColour1"));
    connect(NoDataColour1, &QAction::triggered, this, &TForm1::NoDataColour1Click);
}

void TForm1::ReadNoDataPreferences()
{
    state_.NoData.InForce = ReadState(Profile, prefs::NoDataUse);
    state_.NoData.Value = ReadReal(Profile, prefs::NoDataValue);
    state_.NoData.Color = ColorOfHexText(ReadText(Profile, prefs::NoDataColor))
                       .value_or(ColorOfHexText(QString::fromLatin1(prefs::NoDataColor.DefaultText))
                                     .value_or(NoDataSettings::kWhite));
    NoDataValue1->setChecked(state_.NoData.InForce);
}

void TForm1::NoDataValue1Click()
{
    if (state_.NoData.InForce) {
        state_.NoData.InForce = false;
    } else {
        float value = state_.NoData.Value;
        bool confirmed = false;
        {
            TSlctSnglDlg dialog(this);
            const QString place = KeyOf(prefs::NumberDialogPlace);
            RestoreDialogPosition(Profile, this, &dialog, state_.DialogOffset, place, 1);
            confirmed = dialog.SelectReal(QStringLiteral("Enter A Number"),
                                          QStringLiteral("Which value marks a cell without data?"),
                                          QString(), value);
            SaveDialogPosition(Profile, this, &dialog, state_.DialogOffset, place);
        }
        // Cancel leaves the value off, as it was.
        if (!confirmed)
            return;
        state_.NoData.Value = value;
        state_.NoData.InForce = true;
        StoreReal(Profile, prefs::NoDataValue, FormatGeneral15(value));
    }
    NoDataValue1->setChecked(state_.NoData.InForce);
    StoreState(Profile, prefs::NoDataUse, state_.NoData.InForce);
    ComposePicture();
}

void TForm1::NoDataColour1Click()
{
    const std::uint32_t c = state_.NoData.Color;
    QColorDialog dialog(QColor(int(c & 0xFFu), int((c >> 8) & 0xFFu), int((c >> 16) & 0xFFu)), this);
    dialog.setWindowTitle(QStringLiteral("No-data colour"));
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    const QColor chosen = dialog.selectedColor();
    if (!chosen.isValid())
        return;
    state_.NoData.Color = std::uint32_t(chosen.blue()) * 65536 + std::uint32_t(chosen.green()) * 256
                   + std::uint32_t(chosen.red());
    StoreText(Profile, prefs::NoDataColor, HexTextOfColor(state_.NoData.Color));
    ComposePicture();
}

} // namespace tv

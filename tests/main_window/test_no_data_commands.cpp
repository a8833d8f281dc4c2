// File, "No-data value..." and "No-data colour...": the questions, the check
// mark, the stored keys, the picture and the status line; and a restart that
// restores them.

#include <QAction>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStatusBar>
#include <QTest>

#include "form_fixture.h"
#include "main_window/picture_view.h"
#include "map/color_scales.h"
#include "platform/bitmap_canvas.h"
#include "platform/ini_file.h"
#include "support/slct_sngl.h"

namespace tv::testing {
namespace {

// Drives a real form from outside: a test writes an example map and a settings file, starts the
// form, triggers menu actions and compares the form's state, the settings text and pixels.
// StartWithMap comes first, since it supplies the form. An answering hook has to be installed with
// AnswerNumber or AnswerColour before the action is triggered, because the dialog is answered
// while the action runs. The hooks record what they saw in the fixture's members, which the test
// reads afterwards. The last test follows the same path for a colour scale.
class NoDataCommands : public FormFixture {
protected:
    // The example at 4 pixels a cell; Depth's cell (2, 1) holds 12.5.
    TForm1& StartWithMap(const QByteArray& more = {})
    {
        // Both files are written before Start, because the form takes up the map and the stored
        // keys while it starts. `more` lands in the same [main] section, after Map.
        WriteExample();
        WriteSettings("[main]\nMap=" + Path("small.txt").toUtf8() + "\n" + more);
        TForm1& f = Start();
        EXPECT_TRUE(f.State().MapLoaded);
        return f;
    }

    // The number question answered by typing `text`, or cancelled when null.
    void AnswerNumber(const char* text)
    {
        // The lambda keeps the pointer, not a copy of the characters, so `text` must outlive the
        // hook; the tests pass literals.
        SetModalHook([this, text](QDialog& dialog) {
            ++questions;
            auto* entry = qobject_cast<TSlctSnglDlg*>(&dialog);
            // A dialog of another kind is still counted, but gets 0, the value of
            // QDialog::Rejected, and adds no prompt.
            if (!entry)
                return 0;
            prompts << entry->Label1->text();
            if (!text) {
                // Escape goes through the dialog's own key handling, so the cancel takes the route
                // a user's would.
                QTest::keyClick(&dialog, Qt::Key_Escape);
                return dialog.result();
            }
            // Typing replaces a selection; without it the new digits would be mixed with the text
            // the dialog offers.
            entry->Edit->selectAll();
            QTest::keyClicks(entry->Edit, QString::fromLatin1(text));
            entry->OKBtnClick();
            return dialog.result();
        });
    }

    // The colour dialog answered with `colour`, or cancelled when invalid.
    void AnswerColour(QColor colour)
    {
        SetModalHook([this, colour](QDialog& dialog) {
            ++questions;
            auto* picker = qobject_cast<QColorDialog*>(&dialog);
            if (!picker)
                return 0;
            // Read before the answer is set, so `offered` holds the colour the form proposed and
            // not the one chosen here.
            offered = picker->currentColor();
            // A default-made QColor() is invalid, which is how a test asks for Cancel.
            if (!colour.isValid()) {
                dialog.reject();
                return dialog.result();
            }
            picker->setCurrentColor(colour);
            dialog.accept();
            return dialog.result();
        });
    }

    QString Stored(const char* key) const
    {
        // "none" stands for a missing key, so a test can tell it from a stored "False" or number.
        return ReadIniString(SettingsPath(), "main", QString::fromLatin1(key), "none");
    }
    static QRgb CellPixel(const TForm1& f, int column, int row)
    {
        // The offset of 1 lands inside the cell and off its edge: cell (2, 1) is read at pixel (9,
        // 5). The mask drops the alpha byte, so opaque white compares equal to 0xFFFFFF.
        return f.Picture().pixel(column * 4 + 1, row * 4 + 1) & 0xFFFFFFu;
    }
    static QString StatusOver(TForm1& f, int column, int row)
    {
        // As the view reports the mouse over that pixel.
        auto* view = qobject_cast<PictureView*>(qobject_cast<QScrollArea*>(f.centralWidget())->widget());
        // EXPECT_NE reports and goes on, so the null check below is still needed before the emit.
        EXPECT_NE(view, nullptr);
        if (view)
            emit view->Hovered(QPoint(column * 4 + 1, row * 4 + 1));
        return f.statusBar()->currentMessage();
    }

    // Runs on through a whole test and is not reset, so an unchanged count proves that no further
    // question was asked.
    int questions = 0;
    QStringList prompts;
    QColor offered;
};

TEST_F(NoDataCommands, TheValueIsAskedSwitchedOnAndOffByItsCheckMark)
{
    TForm1& f = StartWithMap();
    // The colour the scale gives this cell, kept to show later that switching off brings it back.
    const QRgb data = CellPixel(f, 2, 1);
    EXPECT_EQ(StatusOver(f, 2, 1), "Column 2, row 1, Depth: 12.5");

    AnswerNumber("12.5");
    Part(f, "NoDataValue1")->trigger();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(prompts.value(0), "Which value marks a cell without data?");
    EXPECT_TRUE(f.State().NoData.InForce);
    // 12.5 has an exact binary form, so comparing floats for equality is sound here.
    EXPECT_EQ(f.State().NoData.Value, 12.5f);
    EXPECT_TRUE(Part(f, "NoDataValue1")->isChecked());
    EXPECT_EQ(Stored("NoDataUse"), "True");
    EXPECT_EQ(Stored("NoDataValue"), "12.5");
    EXPECT_EQ(CellPixel(f, 2, 1), 0xFFFFFFu);   // the default colour: white
    EXPECT_EQ(StatusOver(f, 2, 1), "Column 2, row 1, Depth: no data");
    EXPECT_EQ(StatusOver(f, 1, 1), "Column 1, row 1, Depth: 10");

    // Checked, the item switches it off without a question and keeps the value.
    Part(f, "NoDataValue1")->trigger();
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(f.State().NoData.InForce);
    EXPECT_FALSE(Part(f, "NoDataValue1")->isChecked());
    EXPECT_EQ(Stored("NoDataUse"), "False");
    EXPECT_EQ(Stored("NoDataValue"), "12.5");
    EXPECT_EQ(CellPixel(f, 2, 1), data);
    EXPECT_EQ(StatusOver(f, 2, 1), "Column 2, row 1, Depth: 12.5");
}

TEST_F(NoDataCommands, CancelLeavesItOffAndTheFileAlone)
{
    TForm1& f = StartWithMap();
    // The whole file is compared byte for byte, so a rewritten line or an added key would show
    // too.
    const QByteArray before = Settings();
    AnswerNumber(nullptr);
    Part(f, "NoDataValue1")->trigger();
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(f.State().NoData.InForce);
    EXPECT_FALSE(Part(f, "NoDataValue1")->isChecked());
    EXPECT_EQ(Settings(), before);
    // Offscreen with nobody to answer: the same, and no hang.
    SetModalHook({});
    Part(f, "NoDataValue1")->trigger();
    Part(f, "NoDataColour1")->trigger();
    EXPECT_FALSE(f.State().NoData.InForce);
    EXPECT_EQ(f.State().NoData.Color, NoDataSettings::kWhite);
    EXPECT_EQ(Settings(), before);
}

TEST_F(NoDataCommands, TheColourPaintsCellsWithoutDataInsideTheGridOnly)
{
    // Switched on by the stored keys, so no number question is asked and the count below covers
    // the colour dialog alone.
    TForm1& f = StartWithMap("NoDataUse=True\nNoDataValue=12.5\n");
    EXPECT_TRUE(Part(f, "NoDataValue1")->isChecked());
    AnswerColour(QColor(255, 0, 170));
    Part(f, "NoDataColour1")->trigger();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(offered, QColor(Qt::white));
    EXPECT_EQ(Stored("NoDataColor"), "#ff00aa");
    EXPECT_EQ(CellPixel(f, 2, 1), 0xFF00AAu);
    EXPECT_NE(CellPixel(f, 1, 1), 0xFF00AAu);
    EXPECT_EQ(f.Picture().pixel(1, 1) & 0xFFFFFFu, 0xFFFFFFu);   // the margin

    // Cancel keeps the colour and the file.
    const QByteArray before = Settings();
    AnswerColour(QColor());
    Part(f, "NoDataColour1")->trigger();
    EXPECT_EQ(offered, QColor(255, 0, 170));
    EXPECT_EQ(Settings(), before);
    EXPECT_EQ(CellPixel(f, 2, 1), 0xFF00AAu);
}

TEST_F(NoDataCommands, AStartRestoresTheStoredChoiceAndFallsBackOnBadValues)
{
    // Colour numbers keep red in the low byte, so the text "#FF0000" is expected as 0x0000FF. Each
    // key falls back by itself: in the third row the value and the colour are unreadable and
    // become -9999 and white, while NoDataUse=True still holds.
    const struct {
        const char* settings;
        bool inForce;
        float value;
        std::uint32_t colour;
    } cases[] = {
        {"", false, -9999.0f, 0xFFFFFF},
        {"NoDataUse=yes\nNoDataValue=-1.5E3\nNoDataColor=#FF0000\n", true, -1500.0f, 0x0000FF},
        {"NoDataUse=True\nNoDataValue=none\nNoDataColor=red\n", true, -9999.0f, 0xFFFFFF},
        {"NoDataUse=0\nNoDataValue=20\nNoDataColor=#00ff00\n", false, 20.0f, 0x00FF00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        TForm1& f = StartWithMap(c.settings);
        EXPECT_EQ(f.State().NoData.InForce, c.inForce);
        EXPECT_EQ(f.State().NoData.Value, c.value);
        EXPECT_EQ(f.State().NoData.Color, c.colour);
        EXPECT_EQ(Part(f, "NoDataValue1")->isChecked(), c.inForce);
    }
    // The stored value in force marks its cell in the first picture.
    TForm1& f = StartWithMap("NoDataUse=True\nNoDataValue=20\nNoDataColor=#000000\n");
    EXPECT_EQ(CellPixel(f, 1, 2), 0x000000u);
    EXPECT_EQ(StatusOver(f, 1, 2), "Column 1, row 2, Depth: no data");
}

TEST_F(NoDataCommands, APerceptualScaleIsChosenStoredAndRestored)
{
    TForm1& f = StartWithMap();
    // A scale's number is not its place in the menu, where Invert sits at position 20, so the
    // position is asked for.
    TForm1::ItemAt(Menu(f, "ColorScale1"), TForm1::ColorScaleMenuPosition(23))->trigger();
    EXPECT_EQ(f.State().ColorScaleIndex, 23);
    EXPECT_EQ(Stored("ColorScale"), "23");
    EXPECT_EQ(f.windowTitle(), "small.txt, Depth (Plasma, 4 pixels/cell, inverted)");
    EXPECT_TRUE(f.findChild<QAction*>("CSP23")->isChecked());
    EXPECT_FALSE(f.findChild<QAction*>("CSN9")->isChecked());
    // The Invert item keeps position 20 and its mark.
    EXPECT_TRUE(TForm1::ItemAt(Menu(f, "ColorScale1"), 20)->isChecked());

    // Started again without rewriting the settings, so the scale can only come from what the
    // trigger stored.
    TForm1& again = Start();
    EXPECT_EQ(again.State().ColorScaleIndex, 23);
    EXPECT_TRUE(again.findChild<QAction*>("CSP23")->isChecked());
    // Inverting turns a fraction x into 1 - x, so the value 10, at 0.05 of the range, takes its
    // colour from 0.95.
    const QRgb expected = RgbOfColorValue(ColorOfFraction(23, 0.95f)) & 0xFFFFFFu;   // 10, inverted
    EXPECT_EQ(CellPixel(again, 1, 1), expected);
}

} // namespace
} // namespace tv::testing

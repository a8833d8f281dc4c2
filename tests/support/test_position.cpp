/*
 * Checks where a dialog opens relative to a reference window, what is remembered of it, and how
 * rectangles are kept inside an area. The fixture tests run a round trip: RestoreDialogPosition
 * places the dialog and fills a PositionOffset, the test may move the dialog, SaveDialogPosition
 * writes what changed, and the settings file is read back. Cascade steps and screen size are
 * globals, so the fixture sets known values and restores the earlier ones. The KeptInside and
 * KeptClientInside tests need no such state, as they only compare rectangles.
 */
#include <optional>

#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "support/position.h"
#include "support/profile.h"

namespace tv {
namespace {

// Prefix of the two settings keys, which end in X and Y.
const QString kName = QStringLiteral("CstmMssgDlgLoc");
// Returned when a key is absent; it cannot be mistaken for a stored number.
const QString kMissing = QStringLiteral("<missing>");

// A 1024 x 768 screen, cascade step 3 across and 22 down, a 200 x 100 dialog
// and a main window at 100, 50.
class PositionTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Every test has its own fixture object and so its own temporary folder, which starts
        // without a settings file.
        profile.FileName = dir.filePath(QStringLiteral("tessaview.INI"));
        saved = {CascadeStepX, CascadeStepY, ScreenWidth, ScreenHeight};
        CascadeStepX = 3;
        CascadeStepY = 22;
        ScreenWidth = 1024;
        ScreenHeight = 768;
        reference.move(100, 50);
        reference.resize(400, 300);
        // With this size the dialog fits on the screen up to x 1024 - 200 = 824 and y 768 - 100 =
        // 668.
        dialog.setFixedSize(200, 100);
    }
    void TearDown() override
    {
        CascadeStepX = saved[0];
        CascadeStepY = saved[1];
        ScreenWidth = saved[2];
        ScreenHeight = saved[3];
    }

    void Store(const QString& key, const QString& text)
    {
        // A failed ASSERT leaves only this helper; the failure is recorded and the calling test
        // goes on.
        ASSERT_TRUE(WriteIniString(profile.FileName, QStringLiteral("locations"), key, text));
    }
    QString Stored(const QString& key) const
    {
        return ReadIniString(profile.FileName, QStringLiteral("locations"), key, kMissing);
    }

    QTemporaryDir dir;
    TProfile profile;
    QWidget reference;
    QDialog dialog;
    std::array<std::int16_t, 4> saved{};
};

TEST_F(PositionTest, PlacesPullsBackAndStoresWhatChanged)
{
    struct Case {
        const char* name;
        // Empty means that the key is not in the file at all.
        std::optional<const char*> storedX, storedY;
        std::int16_t step;
        std::int16_t offsetX, offsetY;   // after RestoreDialogPosition
        QPoint opened;
        QPoint movedBy;                  // by the user, before closing
        QString savedX, savedY;          // in the file afterwards
    };
    // Stored 900, 700 asks for 100 + 900 = 1000 and 50 + 700 = 750, is pulled in to 824, 668, and
    // is saved as 724, 618 relative to the reference. Stored -500, -200 opens at 0, 0 and is saved
    // as -100, -50. 70000 wraps to 70000 - 65536 = 4464, which is again pulled in to 824.
    const Case cases[] = {
        {"first use: one cascade step, nothing written", {}, {}, 1, 3, 22, {103, 72}, {0, 0},
         kMissing, kMissing},
        {"two cascade steps", {}, {}, 2, 6, 44, {106, 94}, {0, 0}, kMissing, kMissing},
        {"moved to the right: only X written", {}, {}, 1, 3, 22, {103, 72}, {100, 0}, "103",
         kMissing},
        {"stored offset used", "40", "-10", 1, 40, -10, {140, 40}, {0, 0}, "40", "-10"},
        {"past right and bottom: pulled in, stored", "900", "700", 1, 900, 700, {824, 668},
         {0, 0}, "724", "618"},
        {"left of and above the screen: opens at 0, 0", "-500", "-200", 1, -500, -200, {0, 0},
         {0, 0}, "-100", "-50"},
        {"70000 keeps its low 16 bits", "70000", "0", 1, 4464, 0, {824, 50}, {0, 0}, "724",
         "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keys stored by the previous case would otherwise be read by this one.
        QFile::remove(profile.FileName);
        if (c.storedX)
            Store(kName + "X", *c.storedX);
        if (c.storedY)
            Store(kName + "Y", *c.storedY);

        // A new record for each case, because one already in use is not filled from the file
        // again.
        PositionOffset offset;
        RestoreDialogPosition(profile, &reference, &dialog, offset, kName, c.step);
        // The record keeps the offset as read, even when the dialog itself was pulled in; the
        // corrected value reaches the file only on saving.
        EXPECT_EQ(offset.X, c.offsetX);
        EXPECT_EQ(offset.Y, c.offsetY);
        EXPECT_EQ(dialog.pos(), c.opened);

        dialog.move(dialog.pos() + c.movedBy);
        SaveDialogPosition(profile, &reference, &dialog, offset, kName);
        EXPECT_EQ(Stored(kName + "X"), c.savedX);
        EXPECT_EQ(Stored(kName + "Y"), c.savedY);
    }
}

TEST_F(PositionTest, FirstUseUnmovedLeavesNoSettingsFile)
{
    PositionOffset offset;
    RestoreDialogPosition(profile, &reference, &dialog, offset, kName, 1);
    SaveDialogPosition(profile, &reference, &dialog, offset, kName);
    // An unmoved dialog still matches its record, so saving has nothing to write and must not
    // create an empty file.
    EXPECT_FALSE(QFile::exists(profile.FileName));
}

TEST_F(PositionTest, OffsetFollowsTheMainWindowAndOutlivesTheRun)
{
    PositionOffset offset;
    RestoreDialogPosition(profile, &reference, &dialog, offset, kName, 1);
    dialog.move(dialog.pos() + QPoint(100, 0));
    // The record now holds 203 - 100 = 103 across and the unchanged 22 down.
    SaveDialogPosition(profile, &reference, &dialog, offset, kName);

    // Same run, main window moved: the record in use is not read again.
    Store(kName + "X", "999");
    reference.move(300, 200);
    QDialog second;
    second.setFixedSize(200, 100);
    RestoreDialogPosition(profile, &reference, &second, offset, kName, 1);
    // 300 + 103 and 200 + 22. Had the stored 999 been read, the dialog would have been pulled in
    // to x 824.
    EXPECT_EQ(second.pos(), QPoint(403, 222));

    // A later run reads the file.
    Store(kName + "X", "103");
    PositionOffset fresh;
    RestoreDialogPosition(profile, &reference, &second, fresh, kName, 1);
    EXPECT_EQ(fresh.X, 103);
    // Y was never written, so the new record falls back to one cascade step.
    EXPECT_EQ(fresh.Y, 22);
}

TEST_F(PositionTest, DialogLargerThanTheScreenEndsAtTheTopLeft)
{
    // The dialog is 200 x 100, so the right and bottom limits become 150 - 200 = -50 and 80 - 100
    // = -20. The left and top limit of 0 has to win over them.
    ScreenWidth = 150;
    ScreenHeight = 80;
    PositionOffset offset;
    RestoreDialogPosition(profile, &reference, &dialog, offset, kName, 1);
    EXPECT_EQ(dialog.pos(), QPoint(0, 0));
    EXPECT_EQ(offset.X, 3);   // the pull-back leaves the record alone
}

TEST(ScreenMetrics, TakenFromThePrimaryScreenAndTheStyle)
{
    // This overwrites the metrics globals and leaves them so; the fixture tests are unaffected
    // because they set their own.
    InitScreenMetrics();
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(ScreenWidth, screen.width());
    EXPECT_EQ(ScreenHeight, screen.height());
    EXPECT_GT(CascadeStepX, 0);
    EXPECT_GT(CascadeStepY, CascadeStepX);   // a caption bar is taller than a frame is wide
}

} // namespace
} // namespace tv

namespace tv {
namespace {

// Beyond the pull-back: a frame is kept inside the available area, which
// need not start at the screen's corner (a panel on top, a dock at the left).
TEST(KeptInside, MovesAFrameInsideTheAvailableArea)
{
    const QRect area(50, 30, 1000, 700);   // x 50..1049, y 30..729
    const struct {
        const char* name;
        QRect frame;
        QPoint kept;
    } cases[] = {
        {"inside", {100, 100, 300, 200}, {100, 100}},
        {"above the panel", {100, 0, 300, 200}, {100, 30}},
        {"left of the dock", {-5000, 40, 300, 200}, {50, 40}},
        {"past the right edge", {900, 100, 300, 200}, {750, 100}},
        {"past the bottom", {100, 600, 300, 200}, {100, 530}},
        {"larger than the area", {400, 400, 1200, 900}, {50, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect kept = KeptInside(c.frame, area);
        EXPECT_EQ(kept.topLeft(), c.kept) << kept.x() << ", " << kept.y();
        // A frame is only moved, never shrunk, even when it is larger than the area.
        EXPECT_EQ(kept.size(), c.frame.size());
    }
}

// A window is kept inside with its frame: the title bar above the client
// area and the borders beside it stay on the screen too.
TEST(KeptClientInside, KeepsTheFrameAroundTheClientInside)
{
    const QRect area(50, 30, 1000, 700);   // x 50..1049, y 30..729
    const struct {
        const char* name;
        QRect client;
        QMargins margins;   // left, top, right, bottom
        QPoint kept;
    } cases[] = {
        {"no frame, inside", {100, 100, 300, 200}, {0, 0, 0, 0}, {100, 100}},
        {"a frame, inside", {100, 100, 300, 200}, {4, 28, 4, 4}, {100, 100}},
        {"the title bar above the panel", {100, 40, 300, 200}, {4, 28, 4, 4}, {100, 58}},
        {"the left border past the dock", {50, 100, 300, 200}, {4, 28, 4, 4}, {54, 100}},
        {"the right border past the edge", {748, 100, 300, 200}, {4, 28, 4, 4}, {746, 100}},
        {"the bottom border past the edge", {100, 527, 300, 200}, {4, 28, 4, 4}, {100, 526}},
        {"uneven borders, at the corner", {0, 0, 300, 200}, {7, 30, 2, 9}, {57, 60}},
        {"larger than the area with its frame", {0, 0, 995, 690}, {4, 28, 4, 4}, {54, 58}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is the client rectangle again, without the margins.
        const QRect kept = KeptClientInside(c.client, c.margins, area);
        EXPECT_EQ(kept.topLeft(), c.kept) << kept.x() << ", " << kept.y();
        EXPECT_EQ(kept.size(), c.client.size());
    }
}

} // namespace
} // namespace tv

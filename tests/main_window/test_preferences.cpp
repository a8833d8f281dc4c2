// The table of stored preferences: every entry reads back what the refresh
// wrote, a missing key reads as its default, and writing the value already
// stored leaves the file alone.

#include <set>
#include <string>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/file_names.h"
#include "platform/number_text.h"
#include "main_window/preferences.h"
#include "support/profile.h"

namespace tv {
namespace {

// Stores and reads each kind of preference through a profile kept on an INI file in a temporary
// folder, which does not exist until a store writes it. The tests walk tables of cases or
// prefs::All, and the kind of an entry picks the Read and Store functions that fit it. A store is
// judged twice where it should do nothing: by the false it returns and by the raw bytes of the
// file, or by the file's absence. The last two tests need no file and check the table's keys and
// the menu captions alone.
class PreferencesTest : public ::testing::Test {
protected:
    // Without a usable folder the fatal assertion ends the set-up, and the test body is not run.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        profile.FileName = folder.filePath(QStringLiteral("tessaview.INI"));
    }
    // The file is opened afresh for each call, so the bytes are those on disk at that moment. The
    // marker for a file that cannot be opened keeps a missing file apart from an empty one.
    QByteArray File() const
    {
        QFile file(profile.FileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    // The fixture is built anew for each test, so no key stored by one test is seen by another.
    QTemporaryDir folder;
    TProfile profile;
};

// A value of each entry unlike its default, inside its range.
struct Sample {
    const Preference* preference;
    // Goes to KeyOf and to the file name and integer functions, for entries that hold one key per
    // number. The other kinds take no item when they are read or stored.
    int item;
    QString text;       // Text
    std::int32_t number; // Integer
    bool state;          // State
    float real;          // Real
};

// The rows run in order against one profile, and the first store of each must report a write. A
// row must therefore differ from the default and, where an entry has several rows, from the row
// before it for that entry.
const Sample kSamples[] = {
    {&prefs::ApplicationDirectory, 0, QStringLiteral("/data/surveys"), 0, false, 0},
    {&prefs::ColorScale, 0, {}, 17, false, 0},
    {&prefs::PixelScale, 0, {}, 7, false, 0},
    {&prefs::PixelReduction, 0, {}, 16, false, 0},
    {&prefs::Invert, 0, {}, 0, false, 0},
    // Leading blanks and bytes that are not UTF-8 come back as they were.
    {&prefs::Map, 0, QStringLiteral("/data/surveys/  depth ") + FileNameText("\xE9t\xE9.txt"), 0,
     false, 0},
    // A value that begins and ends with a quote of either kind keeps it.
    {&prefs::Map, 0, QStringLiteral("'/data/surveys/GRID.TXT'"), 0, false, 0},
    {&prefs::Map, 0, QStringLiteral("\"/data/surveys/GRID.TXT\""), 0, false, 0},
    {&prefs::ApplicationDirectory, 0, QStringLiteral("'"), 0, false, 0},
    {&prefs::RangeBottom, 0, {}, 0, false, -3.25e-7f},
    {&prefs::RangeTop, 0, {}, 0, false, 0.1f},
    {&prefs::Multiplier, 0, {}, 0, false, 1e20f},
    {&prefs::UseScaleSettings, 0, {}, 0, true, 0},
    {&prefs::MapItem, 0, {}, 3, false, 0},
    {&prefs::MapItemCount, 0, {}, 5, false, 0},
    {&prefs::CentralPercent, 3, {}, 42, false, 0},
    {&prefs::MainWindowX, 0, {}, -40, false, 0},
    {&prefs::MainWindowY, 0, {}, 1234, false, 0},
    {&prefs::MainWindowWidth, 0, {}, 1024, false, 0},
    {&prefs::MainWindowHeight, 0, {}, 700, false, 0},
    {&prefs::NoDataUse, 0, {}, 0, true, 0},
    {&prefs::NoDataValue, 0, {}, 0, false, -32768.5f},
    {&prefs::NoDataColor, 0, QStringLiteral("#1a2b3c"), 0, false, 0},
    {&prefs::MainWindowMaximized, 0, {}, 0, true, 0},
    {&prefs::PlaySpeed, 0, {}, 25, false, 0},
    {&prefs::SeriesFileCount, 0, {}, 3, false, 0},
    {&prefs::SeriesFile, 2, QStringLiteral("/data/run/day 02.nc"), 0, false, 0},
    {&prefs::OverlayFileCount, 0, {}, 2, false, 0},
    {&prefs::OverlayFile, 2, QStringLiteral("/data/coast lines.shp"), 0, false, 0},
    {&prefs::Graticule, 0, {}, 0, false, 0.5f},
    {&prefs::OverlayColor, 0, QStringLiteral("#ff00aa"), 0, false, 0},
};

TEST_F(PreferencesTest, EveryEntryReadsBackWhatWasStored)
{
    // Entries are told apart by address, so several rows for the same one count once.
    std::set<const Preference*> covered;
    for (const Sample& s : kSamples) {
        const Preference& p = *s.preference;
        SCOPED_TRACE(KeyOf(p, s.item).toStdString());
        covered.insert(&p);
        switch (p.Kind) {
        case PreferenceKind::Text:
            EXPECT_TRUE(StoreText(profile, p, s.text));
            EXPECT_EQ(ReadText(profile, p), s.text);
            break;
        case PreferenceKind::FileName:
            EXPECT_TRUE(StoreFileName(profile, p, s.text, s.item));
            EXPECT_EQ(ReadFileName(profile, p, s.item), s.text);
            break;
        case PreferenceKind::Integer:
            EXPECT_TRUE(StoreInteger(profile, p, s.number, s.item));
            EXPECT_EQ(ReadInteger(profile, p, s.item), s.number);
            break;
        case PreferenceKind::State:
            EXPECT_TRUE(StoreState(profile, p, s.state));
            EXPECT_EQ(ReadState(profile, p), s.state);
            break;
        case PreferenceKind::Real:
            // Real values are stored as text. Fifteen significant digits are more than the nine a
            // float needs to come back exactly, so the next line can compare without a tolerance.
            EXPECT_TRUE(StoreReal(profile, p, FormatGeneral15(s.real)));
            EXPECT_EQ(ReadReal(profile, p), s.real);
            break;
        // A sample has no field for a dialog's place, so this kind is passed over here and in the
        // count of covered entries below.
        case PreferenceKind::DialogPlace:
            break;
        }
        // Storing it again finds it there and writes nothing.
        const QByteArray before = File();
        switch (p.Kind) {
        case PreferenceKind::Text: EXPECT_FALSE(StoreText(profile, p, s.text)); break;
        case PreferenceKind::FileName:
            EXPECT_FALSE(StoreFileName(profile, p, s.text, s.item));
            break;
        case PreferenceKind::Integer: EXPECT_FALSE(StoreInteger(profile, p, s.number, s.item)); break;
        case PreferenceKind::State: EXPECT_FALSE(StoreState(profile, p, s.state)); break;
        case PreferenceKind::Real:
            EXPECT_FALSE(StoreReal(profile, p, FormatGeneral15(s.real)));
            break;
        case PreferenceKind::DialogPlace: break;
        }
        // The comparison covers the whole file, so a change to another entry's line would show as
        // well.
        EXPECT_EQ(File(), before);
    }
    // An entry added to the table without a row in kSamples fails here.
    for (const Preference* p : prefs::All) {
        if (p->Kind != PreferenceKind::DialogPlace) {
            EXPECT_TRUE(covered.count(p)) << p->Key << " has no sample";
        }
    }
}

TEST_F(PreferencesTest, MissingKeysReadAsDefaultsAndDefaultsAreNeverWritten)
{
    // Nothing is ever written in this loop, so each read finds no file at all.
    for (const Preference* p : prefs::All) {
        SCOPED_TRACE(p->Key);
        switch (p->Kind) {
        case PreferenceKind::Text:
            EXPECT_EQ(ReadText(profile, *p), QString::fromLatin1(p->DefaultText));
            EXPECT_FALSE(StoreText(profile, *p, QString::fromLatin1(p->DefaultText)));
            break;
        case PreferenceKind::FileName:
            EXPECT_EQ(ReadFileName(profile, *p), QString::fromLatin1(p->DefaultText));
            EXPECT_FALSE(StoreFileName(profile, *p, QString::fromLatin1(p->DefaultText)));
            break;
        case PreferenceKind::Integer:
            EXPECT_EQ(ReadInteger(profile, *p, 1), QString::fromLatin1(p->DefaultText).toInt());
            EXPECT_FALSE(StoreInteger(profile, *p, QString::fromLatin1(p->DefaultText).toInt(), 1));
            break;
        case PreferenceKind::State:
            // The value read is handed straight back, so this shows only that the state's default
            // counts as already stored.
            EXPECT_FALSE(StoreState(profile, *p, ReadState(profile, *p)));
            break;
        case PreferenceKind::Real:
            EXPECT_EQ(ReadReal(profile, *p), DefaultReal(*p));
            // StoreReal takes text, so the default goes in just as the table spells it, with no
            // formatting between.
            EXPECT_FALSE(StoreReal(profile, *p, QString::fromLatin1(p->DefaultText)));
            break;
        case PreferenceKind::DialogPlace:
            break;
        }
    }
    // A store that returned false and yet wrote its default would leave a file behind.
    EXPECT_FALSE(QFile::exists(profile.FileName));
}

// Hand-written files put values in single or double quotes; one enclosing
// pair is taken off, and refreshing with that value writes nothing, so the
// remembered map is kept.
TEST_F(PreferencesTest, HandWrittenQuotesOfEitherKindAreTakenOff)
{
    // Blanks outside the quotes are dropped and those inside are kept. Doubled quotes lose only
    // the outer pair, so ''x'' reads as 'x', and a value that opens with one kind and closes with
    // the other keeps both.
    const struct {
        const char* line;   // in its section
        const Preference* preference;
        const char* read;   // Text and FileName; the number as text otherwise
    } cases[] = {
        {"Map='/path/GRID.TXT'", &prefs::Map, "/path/GRID.TXT"},
        {"Map=\"/path/GRID.TXT\"", &prefs::Map, "/path/GRID.TXT"},
        {"Map = ' /path/GRID.TXT ' ", &prefs::Map, " /path/GRID.TXT "},
        {"Map=''/path/GRID.TXT''", &prefs::Map, "'/path/GRID.TXT'"},
        {"Map='/path/GRID.TXT\"", &prefs::Map, "'/path/GRID.TXT\""},
        {"ApplicationDirectory='/data'", &prefs::ApplicationDirectory, "/data"},
        {"Scale='7'", &prefs::PixelScale, "7"},
        {"ScaleMin='2.5'", &prefs::RangeBottom, "2.5"},
        {"Invert='no'", &prefs::Invert, "0"},
        {"MainWindowLocX='450'", &prefs::MainWindowX, "450"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const QByteArray content = QByteArray("[") + c.preference->Section + "]\n" + c.line + "\n";
        {
            // The inner block closes the file, so its content is on disk before the profile reads
            // it. Truncating removes the line of the case before.
            QFile file(profile.FileName);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        const Preference& p = *c.preference;
        switch (p.Kind) {
        case PreferenceKind::Text:
            EXPECT_EQ(ReadText(profile, p), c.read);
            EXPECT_FALSE(StoreText(profile, p, ReadText(profile, p)));
            break;
        case PreferenceKind::FileName:
            EXPECT_EQ(ReadFileName(profile, p), c.read);
            EXPECT_FALSE(StoreFileName(profile, p, ReadFileName(profile, p)));
            break;
        case PreferenceKind::Integer:
            EXPECT_EQ(ReadInteger(profile, p), QString::fromLatin1(c.read).toInt());
            EXPECT_FALSE(StoreInteger(profile, p, ReadInteger(profile, p)));
            break;
        case PreferenceKind::State:
            // The table writes a state as 1 or 0, so the word no is expected to read as false.
            EXPECT_EQ(ReadState(profile, p), QString::fromLatin1(c.read) == u"1");
            EXPECT_FALSE(StoreState(profile, p, ReadState(profile, p)));
            break;
        case PreferenceKind::Real:
            // Reals are only read here, so for them the check below shows that reading leaves the
            // file alone.
            EXPECT_EQ(ReadReal(profile, p), QString::fromLatin1(c.read).toFloat());
            break;
        case PreferenceKind::DialogPlace:
            break;
        }
        EXPECT_EQ(File(), content) << "the hand-written line is left as it was";
    }
}

TEST_F(PreferencesTest, StoredIntegersOutsideTheirRangeFallBack)
{
    // A value out of range gives the entry's fallback and not the nearest limit: 101 for
    // CentralPercent reads as 90, while 100 for MapItemCount is still taken. The last row shows
    // that a window position may be far below zero.
    const struct {
        const Preference* preference;
        const char* stored;
        std::int32_t read;
    } cases[] = {
        {&prefs::ColorScale, "0", 9},        {&prefs::ColorScale, "26", 9},
        {&prefs::ColorScale, "18", 18},      {&prefs::ColorScale, "19", 19},
        {&prefs::ColorScale, "25", 25},      {&prefs::PixelScale, "10", 4},
        {&prefs::PixelScale, "1", 1},        {&prefs::MapItemCount, "101", 0},
        {&prefs::MapItemCount, "-1", 0},     {&prefs::MapItemCount, "100", 100},
        {&prefs::CentralPercent, "101", 90}, {&prefs::CentralPercent, "0", 0},
        {&prefs::MapItem, "-7", -7},         {&prefs::MainWindowX, "-32768", -32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preference->Key) + "=" + c.stored);
        // The text is written through the profile itself, so a number out of range reaches the
        // file as it stands. Section and entry must be set first, since they say where SetText
        // writes, and the item must be the one read below.
        profile.Section = SectionOf(*c.preference);
        profile.Entry = KeyOf(*c.preference, 1);
        profile.SetText(QString::fromLatin1(c.stored));
        EXPECT_EQ(ReadInteger(profile, *c.preference, 1), c.read);
    }
}

TEST(Preferences, EachKeyIsStoredOnce)
{
    // The section is part of what is compared, so the same key may stand in two sections. A
    // numbered entry counts once, by its key in the table.
    std::set<std::string> keys;
    for (const Preference* p : prefs::All)
        EXPECT_TRUE(keys.insert(std::string(p->Section) + "/" + p->Key).second) << p->Key;
}

TEST(Preferences, RangeCaptionsShowTheValueInTheGeneralFormat)
{
    // The float's own value is shown to fifteen significant digits, not the shorter number it was
    // written as: 0.1f is about 0.10000000149011612 and appears as 0.100000001490116. Zero shows
    // no decimals, and 1e20f turns to an exponent without a plus sign.
    EXPECT_EQ(RangeCaption(prefs::RangeBottom, 0.0f), "     Range &Bottom (0)");
    EXPECT_EQ(RangeCaption(prefs::RangeTop, 0.1f), "     Range &Top (0.100000001490116)");
    EXPECT_EQ(RangeCaption(prefs::Multiplier, 1e20f), "     &Multiplier (1.00000002004088E20)");
}

} // namespace
} // namespace tv

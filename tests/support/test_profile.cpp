/*
 * Drives a TProfile against an INI file in a temporary directory and compares what it returns with
 * the exact bytes on disk. Store plants raw content and Content fetches it back, both bypassing
 * TProfile, so reading and writing are checked independently. The fixture's profile carries the
 * address (file, section, entry) that the tests vary, and its text, number, state and byte views
 * all work on that one entry. Two plain tests at the start need no file: they check a new object's
 * fields and the conversion between words and states.
 */
#include "support/profile.h"

#include <gtest/gtest.h>

#include <limits>

#include <QFile>
#include <QTemporaryDir>

namespace tv {
namespace {

class ProfileTest : public testing::Test {
protected:
    QTemporaryDir dir;
    TProfile profile;

    // Only the address is set here. No file exists until a test calls Store or writes through the
    // profile, and DefaultText stays empty as constructed.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        profile.FileName = dir.filePath(QStringLiteral("tessaview.INI"));
        profile.Section = QStringLiteral("main");
        profile.Entry = QStringLiteral("key");
    }

    // Replaces the whole file. A failed ASSERT leaves just this helper, so the calling test runs
    // on with the failure recorded.
    void Store(const QByteArray& content) const
    {
        QFile file(profile.FileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
    }

    QByteArray Content() const
    {
        QFile file(profile.FileName);
        // The marker keeps a file that could not be opened apart from one that is empty.
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        return file.readAll();
    }
};

TEST(TProfileConstruction, StartsWithWinIniAndEmptyAddressing)
{
    const TProfile fresh;
    EXPECT_EQ(fresh.FileName, "WIN.INI");
    EXPECT_TRUE(fresh.Section.isEmpty());
    EXPECT_TRUE(fresh.Entry.isEmpty());
    EXPECT_TRUE(fresh.DefaultText.isEmpty());
}

TEST(TruthWords, TextToStateAndBack)
{
    // The whole text is compared as a word, not as a number: "1" is true, while "01" and "1.0" are
    // false. Surrounding spaces are not trimmed either.
    const struct {
        const char* text;
        bool state;
    } cases[] = {
        {"TRUE", true}, {"True", true}, {"true", true}, {"YES", true}, {"yes", true},
        {"yEs", true},  {"1", true},    {"", false},    {"FALSE", false}, {"0", false},
        {"-1", false},  {"ON", false},  {"T", false},   {"Y", false},  {"1.0", false},
        {"01", false},  {" TRUE", false}, {"TRUE1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextToState(QString::fromLatin1(c.text)), c.state);
    }
    // Only ASCII letters fold: dotless i does not make "true".
    EXPECT_FALSE(TextToState(QString::fromUtf8("tru\u0131e")));
    EXPECT_FALSE(TextToState(QString::fromUtf8("\u0131")));
    EXPECT_EQ(StateToText(true), "True");
    EXPECT_EQ(StateToText(false), "False");
}

TEST_F(ProfileTest, StoredTextAsValueAndState)
{
    // Value and State part ways on numbers: "12" reads as 12 but is not true. A true word counts
    // as 1. 2147483648 is one above the largest 32-bit value and gives 0, neither wrapped nor
    // clamped.
    const struct {
        const char* stored;
        std::int32_t value;
        bool state;
    } cases[] = {
        {"TRUE", 1, true},
        {"yes", 1, true},
        {"True", 1, true},
        {"1", 1, true},
        {"12", 12, false},
        {"-1", -1, false},
        {"0", 0, false},
        {"", 0, false},
        {"False", 0, false},
        {"abc", 0, false},
        {"2.5", 0, false},
        {"ON", 0, false},
        {"2147483647", 2147483647, false},
        {"-2147483648", std::numeric_limits<std::int32_t>::min(), false},
        {"2147483648", 0, false},
        {"99999999999", 0, false},
        {"  7  ", 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Store(QByteArray("[main]\nkey=") + c.stored + "\n");
        // This default would read as 1 and true, so the rows expecting 0 and false show that a
        // stored text, even an empty or unreadable one, is not replaced by it.
        profile.DefaultText = QStringLiteral("TRUE");
        EXPECT_EQ(profile.Value(), c.value);
        EXPECT_EQ(profile.State(), c.state);
    }
}

TEST_F(ProfileTest, MissingEntryGivesDefaultText)
{
    Store("[main]\nother=5\n");
    // The default goes through the same conversions as a stored text: "TRUE" gives state true and
    // value 1, "90" gives 90.
    profile.DefaultText = QStringLiteral("TRUE");
    EXPECT_TRUE(profile.State());
    EXPECT_EQ(profile.Value(), 1);
    profile.DefaultText = QStringLiteral("FALSE");
    EXPECT_FALSE(profile.State());
    profile.DefaultText = QStringLiteral("90");
    EXPECT_EQ(profile.Text(), "90");
    EXPECT_EQ(profile.Value(), 90);
    // So far just the entry was absent; with the whole file gone the default must still come back.
    QFile::remove(profile.FileName);
    EXPECT_EQ(profile.Text(), "90");
}

TEST_F(ProfileTest, EmptyAddressingReadsEmptyAndWritesNothing)
{
    const QByteArray before = "[main]\nkey=5\n";
    const struct {
        const char* name;
        QString TProfile::*field;
    } cases[] = {
        {"Section", &TProfile::Section},
        {"Entry", &TProfile::Entry},
        {"FileName", &TProfile::FileName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store(before);
        // A copy is blanked, because Content needs the fixture's own FileName to find the file,
        // also in the FileName row.
        TProfile empty = profile;
        empty.*c.field = QString();
        // An absent entry would give this 90. An empty address is a different case and reads as ""
        // and 0.
        empty.DefaultText = QStringLiteral("90");
        EXPECT_EQ(empty.Text(), "");
        EXPECT_EQ(empty.Value(), 0);
        EXPECT_FALSE(empty.State());
        empty.SetValue(5);
        empty.SetText(QStringLiteral("x"));
        empty.SetState(true);
        EXPECT_EQ(Content(), before);
    }
}

TEST_F(ProfileTest, WrittenViewsReadBack)
{
    // Nothing was stored before, so this write also has to create the file and its section.
    profile.SetState(true);
    EXPECT_EQ(Content(), "[main]\nkey=True\n");
    // With TRUE alone, a read that wrongly fell back to the default would pass too; FALSE rules
    // that out.
    for (const char* defaultText : {"TRUE", "FALSE"}) {
        profile.DefaultText = QString::fromLatin1(defaultText);
        EXPECT_TRUE(profile.State());
    }
    profile.SetState(false);
    EXPECT_EQ(Content(), "[main]\nkey=False\n");
    EXPECT_FALSE(profile.State());

    profile.SetValue(-1);
    EXPECT_EQ(Content(), "[main]\nkey=-1\n");
    EXPECT_EQ(profile.Value(), -1);
    profile.SetValue(std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(profile.Value(), std::numeric_limits<std::int32_t>::min());
}

TEST_F(ProfileTest, EmptyTextStaysEmpty)
{
    // A null text still writes the entry, with nothing after the equals sign. The entry then
    // exists, so the default below must not appear.
    profile.SetText(QString());
    EXPECT_EQ(Content(), "[main]\nkey=\n");
    profile.DefaultText = QStringLiteral("dflt");
    EXPECT_EQ(profile.Text(), "");
}

// Texts used to be cut to their first 255 characters; now they are kept whole.
TEST_F(ProfileTest, LongTextIsStoredAndReadWhole)
{
    // The change of letter at 250 makes a cut visible: 255 characters would end in five b's
    // instead of fifty.
    const QString text = QString(250, 'a') + QString(50, 'b');
    profile.SetText(text);
    EXPECT_EQ(Content(), "[main]\nkey=" + text.toUtf8() + "\n");
    EXPECT_EQ(profile.Text(), text);
}

// The remembered map is a file name: whatever it holds comes back as it was.
TEST_F(ProfileTest, FileNamesReadBackExactly)
{
    const QString texts[] = {
        QStringLiteral("  f.txt"),
        QStringLiteral("f.txt "),
        QStringLiteral("\uFEFFmap.txt"),
        QStringLiteral("\"map.txt\""),
        QStringLiteral("/data/") + QString(400, 'd') + QStringLiteral("/map.txt"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        profile.SetText(text);
        profile.DefaultText = QStringLiteral("dflt");
        EXPECT_EQ(profile.Text(), text);
    }
    // The byte E9 followed by a space is not valid UTF-8, so passing through a decoded text would
    // change it. The byte view has to carry it untouched.
    const QByteArray latin1 = "/data/caf\xE9 map.txt";
    profile.SetBytes(latin1);
    EXPECT_EQ(profile.Bytes(), latin1);
    EXPECT_EQ(Content(), "[main]\nkey=" + latin1 + "\n");
    // DefaultText is still "dflt" from the loop above. An unknown entry returns it, while the
    // cleared entry below returns nothing and drops the write.
    profile.Entry = QStringLiteral("none");
    EXPECT_EQ(profile.Bytes(), "dflt");
    profile.Entry.clear();
    EXPECT_EQ(profile.Bytes(), "");
    profile.SetBytes("x");
    EXPECT_EQ(Content(), "[main]\nkey=" + latin1 + "\n");
}

TEST_F(ProfileTest, NamesMatchWithoutLetterCase)
{
    // The write replaces the value on the existing line and keeps the file's spelling, rather than
    // adding a second entry named scaletop.
    Store("[main]\nScaleTop=7\n");
    profile.Section = QStringLiteral("MAIN");
    profile.Entry = QStringLiteral("scaletop");
    EXPECT_EQ(profile.Value(), 7);
    profile.SetValue(8);
    EXPECT_EQ(Content(), "[main]\nScaleTop=8\n");
}

TEST_F(ProfileTest, FailedWritePassesSilently)
{
    // The directory "missing" is not created, so the file cannot be opened for writing and the
    // later read falls back to the default.
    profile.FileName = dir.filePath(QStringLiteral("missing/tessaview.INI"));
    profile.SetText(QStringLiteral("x"));
    profile.DefaultText = QStringLiteral("dflt");
    EXPECT_EQ(profile.Text(), "dflt");
}

TEST_F(ProfileTest, LineBreakNeverReachesTheFile)
{
    // The text is refused whole, not cut at the break: the old value stays. Written raw, its
    // second line would start a new section.
    Store("[main]\nkey=old\n");
    profile.SetText(QStringLiteral("a\n[evil]\nb=c"));
    EXPECT_EQ(Content(), "[main]\nkey=old\n");
}

} // namespace
} // namespace tv

#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

namespace tv {
namespace {

class IniFileTest : public testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("settings.INI"));

    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void Store(const QByteArray& content) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
    }

    QByteArray Content() const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        return file.readAll();
    }
};

struct ReadCase {
    const char* name;
    QByteArray content;
    const char* section;
    const char* key;
    const char* expected; // with default "dflt"
};

TEST_F(IniFileTest, ReadsOneEntry)
{
    const ReadCase cases[] = {
        {"plain", "[main]\nkey=value\n", "main", "key", "value"},
        {"section in other case", "[main]\nkey=value\n", "MAIN", "key", "value"},
        {"key in other case", "[Main]\nScaleTop=5\n", "main", "SCALETOP", "5"},
        {"blanks and tabs around value", "[main]\nkey= \t value \t\n", "main", "key", "value"},
        {"blanks around key", "[main]\n  key = value\n", "main", "key", "value"},
        {"blanks inside brackets", "[ main ]\nkey=value\n", "main", "key", "value"},
        {"blanks inside value kept", "[main]\nkey=a b  c\n", "main", "key", "a b  c"},
        {"equals sign inside value", "[main]\nkey=a=b\n", "main", "key", "a=b"},
        {"empty value is not the default", "[main]\nkey=\n", "main", "key", ""},
        {"blank value is empty", "[main]\nkey=   \n", "main", "key", ""},
        {"missing section", "[other]\nkey=value\n", "main", "key", "dflt"},
        {"missing key", "[main]\nother=value\n", "main", "key", "dflt"},
        {"key of the next section", "[main]\na=1\n[next]\nkey=value\n", "main", "key", "dflt"},
        {"key before any section", "key=value\n[main]\n", "main", "key", "dflt"},
        {"first key wins", "[main]\nkey=one\nKEY=two\n", "main", "key", "one"},
        {"first section wins", "[main]\na=1\n[MAIN]\nkey=two\n", "main", "key", "dflt"},
        {"comment is no entry", "[main]\n;key=value\n", "main", "key", "dflt"},
        {"line without equals is no entry", "[main]\nkey\n", "main", "key", "dflt"},
        {"CRLF line ends", "[main]\r\nkey=value\r\n", "main", "key", "value"},
        {"last line without newline", "[main]\nkey=value", "main", "key", "value"},
        {"byte order mark", "\xEF\xBB\xBF[main]\nkey=value\n", "main", "key", "value"},
        {"UTF-8 value", "[main]\nkey=Gr\xC3\xBC\xC3\x9F" "e\n", "main", "key", "Gr\u00FC\u00DFe"},
        {"non-ASCII names match exactly", "[m\xC3\xA4in]\nkey=v\n", "M\u00C4IN", "key", "dflt"},
        {"empty file", "", "main", "key", "dflt"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Store(c.content);
        EXPECT_EQ(ReadIniString(path, QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                QStringLiteral("dflt")),
                  QString::fromUtf8(c.expected));
    }
}

TEST_F(IniFileTest, MissingFileGivesDefault)
{
    EXPECT_EQ(ReadIniString(path, "main", "key", "dflt"), "dflt");
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(IniFileTest, LongValueAndDefaultAreCutTo255)
{
    const QByteArray longValue(300, 'x');
    Store("[main]\nkey=" + longValue + "\n");
    EXPECT_EQ(ReadIniString(path, "main", "key", ""), QString(255, 'x'));
    EXPECT_EQ(ReadIniString(path, "main", "none", QString(300, 'd')), QString(255, 'd'));
}

struct WriteCase {
    const char* name;
    QByteArray before;
    const char* section;
    const char* key;
    const char* value;
    QByteArray after;
};

TEST_F(IniFileTest, WritesOneEntryAndKeepsEverythingElse)
{
    const WriteCase cases[] = {
        {"update keeps spelling and blanks", "; top\n[Main]\n  Key = old \nz=1\n", "main", "key",
         "new", "; top\n[Main]\n  Key = new\nz=1\n"},
        {"update with tabs", "[main]\n\tk\t=\told\n", "main", "k", "new", "[main]\n\tk\t=\tnew\n"},
        {"update empty value", "[main]\nk=\n", "main", "k", "v", "[main]\nk=v\n"},
        {"update to empty value", "[main]\nk=v\n", "main", "k", "", "[main]\nk=\n"},
        {"update first of duplicates", "[main]\nk=1\nk=2\n", "main", "k", "3",
         "[main]\nk=3\nk=2\n"},
        {"update in first duplicate section", "[a]\nx=1\n[A]\nk=2\n", "a", "k", "3",
         "[a]\nx=1\nk=3\n[A]\nk=2\n"},
        {"add after last entry, before blank lines", "[a]\nx=1\n\n\n[b]\ny=2\n", "a", "z", "3",
         "[a]\nx=1\nz=3\n\n\n[b]\ny=2\n"},
        {"add before a comment that leads the next section", "[a]\nx=1\n; about b\n[b]\n", "a",
         "z", "3", "[a]\nx=1\nz=3\n; about b\n[b]\n"},
        {"add into a section without entries", "[a]\n\n[b]\ny=2\n", "a", "z", "3",
         "[a]\nz=3\n\n[b]\ny=2\n"},
        {"add to the last section", "[a]\nx=1\n[b]\ny=2\n", "B", "z", "3",
         "[a]\nx=1\n[b]\ny=2\nz=3\n"},
        {"add a new section at the end", "[a]\nx=1\n\n", "c", "k", "v", "[a]\nx=1\n\n[c]\nk=v\n"},
        {"add after a last line without newline", "[a]\nx=1", "a", "k", "v", "[a]\nx=1\nk=v\n"},
        {"new section after a last line without newline", "[a]\nx=1", "c", "k", "v",
         "[a]\nx=1\n[c]\nk=v\n"},
        {"update a last line without newline", "[a]\nx=1", "a", "x", "2", "[a]\nx=2"},
        {"CRLF file gets CRLF lines", "[a]\r\nx=1\r\n; c\r\n", "a", "y", "2",
         "[a]\r\nx=1\r\ny=2\r\n; c\r\n"},
        {"CRLF file new section", "[a]\r\nx=1\r\n", "b", "y", "2", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n"},
        {"mixed line ends kept", "[a]\r\nx=1\n[b]\r\n", "b", "y", "2",
         "[a]\r\nx=1\n[b]\r\ny=2\r\n"},
        {"byte order mark kept", "\xEF\xBB\xBF[a]\nx=1\n", "a", "x", "2",
         "\xEF\xBB\xBF[a]\nx=2\n"},
        {"empty file", "", "main", "k", "v", "[main]\nk=v\n"},
        {"names written trimmed", "", " main ", " k ", " v ", "[main]\nk= v \n"},
        {"UTF-8 value", "[a]\n", "a", "k", "\u00FCber", "[a]\nk=\xC3\xBC" "ber\n"},
        {"non-section lines and junk kept", "junk\n[a\n[a]\nno equals\n", "a", "k", "v",
         "junk\n[a\n[a]\nk=v\nno equals\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Store(c.before);
        EXPECT_TRUE(WriteIniString(path, QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                   QString::fromUtf8(c.value)));
        EXPECT_EQ(Content(), c.after);
        EXPECT_EQ(ReadIniString(path, QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                "dflt"),
                  QString::fromUtf8(c.value).trimmed());
    }
}

TEST_F(IniFileTest, CreatesMissingFile)
{
    EXPECT_TRUE(WriteIniString(path, "main", "key", "value"));
    EXPECT_EQ(Content(), "[main]\nkey=value\n");
}

TEST_F(IniFileTest, LongValueIsWrittenWholeAndReadAs255)
{
    const QString longValue(300, 'v');
    EXPECT_TRUE(WriteIniString(path, "main", "key", longValue));
    EXPECT_EQ(Content(), "[main]\nkey=" + longValue.toUtf8() + "\n");
    EXPECT_EQ(ReadIniString(path, "main", "key", ""), longValue.left(255));
}

TEST_F(IniFileTest, RefusesLineBreaksAndEmptyOrUnreadableNames)
{
    struct Refused {
        const char* name;
        QString section, key, value;
    };
    const Refused cases[] = {
        {"LF in value", "main", "key", "a\nb"},
        {"CR in value", "main", "key", "a\rb"},
        {"LF in key", "main", "k\ney", "v"},
        {"CR in section", "ma\rin", "key", "v"},
        {"LF closing a section", "main\n", "key", "v"},
        {"empty section", "", "key", "v"},
        {"empty key", "main", "", "v"},
        {"blank key", "main", "  ", "v"},
        {"key holding equals sign", "main", "a=b", "v"},
        {"key reading as comment", "main", ";key", "v"},
        {"key reading as section", "main", "[key", "v"},
        {"section holding bracket", "ma]in", "key", "v"},
    };
    const QByteArray before = "; keep\r\n[main]\r\nkey=old\r\n";
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        Store(before);
        EXPECT_FALSE(WriteIniString(path, c.section, c.key, c.value));
        EXPECT_EQ(Content(), before);
    }
    QFile::remove(path);
    EXPECT_FALSE(WriteIniString(path, "main", "key", "a\nb"));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(IniFileTest, WriteLeavesNoTemporaryFiles)
{
    Store("[main]\na=1\n");
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(WriteIniString(path, "main", QStringLiteral("k%1").arg(i), "v"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"settings.INI"});
}

TEST_F(IniFileTest, FailedWritesReportFalseAndLoseNothing)
{
    EXPECT_FALSE(WriteIniString(dir.filePath("missing/settings.INI"), "main", "k", "v"));

    // A path that cannot be read as a file is never replaced.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.INI"));
    EXPECT_FALSE(WriteIniString(dir.filePath("folder.INI"), "main", "k", "v"));
    EXPECT_TRUE(QFileInfo(dir.filePath("folder.INI")).isDir());
}

TEST_F(IniFileTest, ReadOnlyFolderKeepsTheOldFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    Store("[main]\nk=old\n");
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(WriteIniString(path, "main", "k", "new"));
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    EXPECT_EQ(Content(), "[main]\nk=old\n");
}

} // namespace
} // namespace tv

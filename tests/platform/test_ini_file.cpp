/*
 * Checks how one entry of a settings file is found, written and kept, down to the exact bytes. A
 * test usually puts raw bytes at the fixture's path with Store, calls ReadIniString or
 * WriteIniString on it and compares the raw bytes from Content, so reader and writer are held to
 * the file's form and not merely to each other. Later tests cover what surrounds an entry: links,
 * permissions, odd kinds of file, size limits, the cache, grouped writes and locks. Tables reuse
 * one path, so a case must first reset what the case before it left there. Permissions do not bind
 * root, so checks that rest on them run as another user when the tests run as root.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/as_nobody.h"

#include "test_printers.h"

namespace tv {
namespace {

// UTF-8 text to QString, keeping a leading U+FEFF (QString::fromUtf8 drops it).
QString Utf8(const char* text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(text));
}

// Googletest builds a new fixture object for each test, so a test starts with an empty folder of
// its own, which QTemporaryDir removes again when the object goes.
class IniFileTest : public testing::Test {
protected:
    QTemporaryDir dir;
    // Initialised from dir, so it must stay declared after it: members are built in the order of
    // their declaration. The file itself does not exist until a test stores or writes it.
    QString path = dir.filePath(QStringLiteral("settings.INI"));

    // A fatal failure here keeps the test body from running, so no test works with paths made from
    // a folder that was not created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // WriteOnly empties an existing file and fills it again in place, so the inode stays the same,
    // which the test of the cache relies on. The file is closed on return, so the bytes are there
    // for the next call. A failed ASSERT leaves only this helper; the calling test goes on.
    void Store(const QByteArray& content) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
    }

    // Returns the bytes undecoded, so line ends, byte order marks and invalid UTF-8 can be
    // compared. A file that cannot be opened gives "<missing>", which keeps it apart from an empty
    // file, whose content is "".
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

// The default passed is "dflt", so an expected "dflt" means that no entry was found, while ""
// means that one was found and is empty. A lookup stays in the first section that matches: with
// "[main] a=1" followed by "[MAIN] key=two", key gives "dflt" and not "two".
TEST_F(IniFileTest, ReadsOneEntry)
{
    // Blanks go first, then one matching pair of quotes: key = "x" with blanks around it gives x,
    // ""x"" gives "x" with one pair left, and 'x" stays whole because its ends differ. A bare CR
    // ends a line like LF or CRLF, so "key=a\rb=c" gives "a", and b=c is an entry of its own.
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
        {"bare CR line ends", "[main]\rkey=value\r", "main", "key", "value"},
        {"bare CR ends the line before", "[main]\rother=1\rkey=value", "main", "key", "value"},
        {"bare CR ends the value", "[main]\nkey=a\rb=c\n", "main", "key", "a"},
        {"bare CR after a section", "[main]\r\nx=1\r[next]\rkey=v\r", "main", "key", "dflt"},
        {"byte order mark and CRLF", "\xEF\xBB\xBF[main]\r\nkey=value\r\n", "main", "key", "value"},
        {"byte order mark and bare CR", "\xEF\xBB\xBF[main]\rkey=value\r", "main", "key", "value"},
        {"quotes taken off", "[main]\nkey=\"  spaced  \"\n", "main", "key", "  spaced  "},
        {"quotes inside blanks taken off", "[main]\nkey = \"x\" \t\n", "main", "key", "x"},
        {"one pair of quotes taken off", "[main]\nkey=\"\"x\"\"\n", "main", "key", "\"x\""},
        {"empty quotes", "[main]\nkey=\"\"\n", "main", "key", ""},
        {"lone quote kept", "[main]\nkey=\"\n", "main", "key", "\""},
        {"opening quote only kept", "[main]\nkey=\"a b\n", "main", "key", "\"a b"},
        {"quotes inside kept", "[main]\nkey=say \"hi\" now\n", "main", "key", "say \"hi\" now"},
        {"single quotes taken off", "[main]\nMap='/path/GRID.TXT'\n", "main", "map", "/path/GRID.TXT"},
        {"single quotes inside blanks taken off", "[main]\nkey = ' x ' \n", "main", "key", " x "},
        {"one pair of single quotes taken off", "[main]\nkey=''x''\n", "main", "key", "'x'"},
        {"empty single quotes", "[main]\nkey=''\n", "main", "key", ""},
        {"lone single quote kept", "[main]\nkey='\n", "main", "key", "'"},
        {"mixed quotes kept", "[main]\nkey='x\"\n", "main", "key", "'x\""},
        {"double inside single: one pair off", "[main]\nkey='\"x\"'\n", "main", "key", "\"x\""},
        {"apostrophe inside kept", "[main]\nkey=don't\n", "main", "key", "don't"},
        {"leading U+FEFF of a value kept", "[main]\nkey=\xEF\xBB\xBFmap\n", "main", "key",
         "\uFEFFmap"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Store(c.content);
        // The expected text goes through Utf8 because one case expects a value that begins with
        // U+FEFF, which QString::fromUtf8 would drop.
        EXPECT_EQ(ReadIniString(path, QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                QStringLiteral("dflt")),
                  Utf8(c.expected));
    }
}

TEST_F(IniFileTest, MissingFileGivesDefault)
{
    EXPECT_EQ(ReadIniString(path, "main", "key", "dflt"), "dflt");
    // Reading must not create the file as a side effect.
    EXPECT_FALSE(QFile::exists(path));
}

// Values used to be cut to 255 characters; now they are kept whole.
TEST_F(IniFileTest, LongValueAndDefaultAreKeptWhole)
{
    const QByteArray longValue(300, 'x');
    Store("[main]\nkey=" + longValue + "\n");
    EXPECT_EQ(ReadIniString(path, "main", "key", ""), QString(300, 'x'));
    EXPECT_EQ(ReadIniString(path, "main", "none", QString(300, 'd')), QString(300, 'd'));
}

// The file before and after is held as bytes, because the comparison covers line ends and the byte
// order mark as well as the entries.
struct WriteCase {
    const char* name;
    QByteArray before;
    const char* section;
    const char* key;
    const char* value;
    QByteArray after;
};

// A case must pass three checks: the write reports success, the file has exactly the expected
// bytes, and the entry reads back as the value given. In the first case "  Key = old " becomes "
// Key = new": the indent, the spelling and the blank after the equals sign stay, while the blank
// behind the old value goes with it.
TEST_F(IniFileTest, WritesOneEntryAndKeepsEverythingElse)
{
    // A new entry goes behind the last entry of the first matching section, before blank lines or
    // comments that follow: "x=1", two blank lines, "[b]" becomes "x=1", "z=3", two blank lines,
    // "[b]". An unfinished last line is ended before something is added, but an update leaves it
    // unfinished. Values are quoted when they have blanks at an end, stand in a pair of quotes or
    // start with U+FEFF; a lone quote stays bare.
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
        {"names written trimmed", "", " main ", " k ", "v", "[main]\nk=v\n"},
        {"UTF-8 value", "[a]\n", "a", "k", "\u00FCber", "[a]\nk=\xC3\xBC" "ber\n"},
        {"non-section lines and junk kept", "junk\n[a\n[a]\nno equals\n", "a", "k", "v",
         "junk\n[a\n[a]\nk=v\nno equals\n"},
        {"update a last line ending in a bare CR", "[a]\rx=1\r", "a", "x", "2", "[a]\rx=2\r"},
        {"update before a bare CR", "[a]\rx=1\ry=3\r", "a", "x", "2", "[a]\rx=2\ry=3\r"},
        {"bare CR file gets bare CR lines", "[a]\rx=1\r", "b", "y", "2", "[a]\rx=1\r[b]\ry=2\r"},
        {"add after a bare CR line", "[a]\r\nx=1\r[b]\r\n", "a", "y", "2",
         "[a]\r\nx=1\ry=2\r\n[b]\r\n"},
        {"value with blanks is quoted", "[a]\n", "a", "k", " v ", "[a]\nk=\" v \"\n"},
        {"value in quotes is quoted again", "[a]\n", "a", "k", "\"v\"", "[a]\nk=\"\"v\"\"\n"},
        {"value starting with U+FEFF is quoted", "[a]\n", "a", "k", "\uFEFFv",
         "[a]\nk=\"\xEF\xBB\xBFv\"\n"},
        {"quotes inside a value are left alone", "[a]\n", "a", "k", "a \"b\"",
         "[a]\nk=a \"b\"\n"},
        {"a lone quote is left alone", "[a]\n", "a", "k", "\"", "[a]\nk=\"\n"},
        {"value in single quotes is quoted", "[a]\n", "a", "k", "'v'", "[a]\nk=\"'v'\"\n"},
        {"empty single quotes are quoted", "[a]\n", "a", "k", "''", "[a]\nk=\"''\"\n"},
        {"an apostrophe is left alone", "[a]\n", "a", "k", "it's", "[a]\nk=it's\n"},
        {"a single quote at one end is left alone", "[a]\n", "a", "k", "'v", "[a]\nk='v\n"},
        {"quoted update keeps the blanks around '='", "[a]\nk = old\n", "a", "k", "  f.txt",
         "[a]\nk = \"  f.txt\"\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Store(c.before);
        // The value goes through Utf8 to keep a leading U+FEFF, since one case checks that such a
        // value is written in quotes.
        EXPECT_TRUE(WriteIniString(path, QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                   Utf8(c.value)));
        EXPECT_EQ(Content(), c.after);
        // Reads with the names exactly as they were passed to the write. For " main " and " k "
        // the file holds the trimmed names, so this also checks that a lookup trims the names it
        // is given.
        EXPECT_EQ(ReadIniString(path, QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                "dflt"),
                  Utf8(c.value));
    }
}

TEST_F(IniFileTest, CreatesMissingFile)
{
    EXPECT_TRUE(WriteIniString(path, "main", "key", "value"));
    // A new file starts with the section line, without a byte order mark or a blank line, and its
    // lines end in LF.
    EXPECT_EQ(Content(), "[main]\nkey=value\n");
}

TEST_F(IniFileTest, LongValueIsWrittenAndReadWhole)
{
    const QString longValue(300, 'v');
    EXPECT_TRUE(WriteIniString(path, "main", "key", longValue));
    // The value has no blanks or quotes at its ends, so it is written bare, and its 300 characters
    // stay on one line.
    EXPECT_EQ(Content(), "[main]\nkey=" + longValue.toUtf8() + "\n");
    EXPECT_EQ(ReadIniString(path, "main", "key", ""), longValue);
}

// A refused write returns false and must leave the file byte for byte as it was, or absent if
// there was none.
TEST_F(IniFileTest, RefusesLineBreaksAndEmptyOrUnreadableNames)
{
    struct Refused {
        const char* name;
        QString section, key, value;
    };
    // These entries could not be read back as given. A line break would split the entry in two,
    // "a=b" with value v would read as key a with value "b=v", and ";key" or "[key" would no
    // longer be an entry. A lone surrogate has no UTF-8 form.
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
        {"lone surrogate in value", "main", "key", QString(QChar(0xD800)) + "x"},
        {"lone surrogate in key", "main", QString(QChar(0xDC00)), "v"},
    };
    // The file already has main/key, the entry that several cases name, so a refused value that
    // got through would show as a changed line. The CRLF ends would show a rewrite that altered
    // only the line ends.
    const QByteArray before = "; keep\r\n[main]\r\nkey=old\r\n";
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        Store(before);
        EXPECT_FALSE(WriteIniString(path, c.section, c.key, c.value));
        EXPECT_EQ(Content(), before);
    }
    QFile::remove(path);
    // The same refusal without a file: the arguments must be turned down before anything is
    // created.
    EXPECT_FALSE(WriteIniString(path, "main", "key", "a\nb"));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(IniFileTest, WriteLeavesNoTemporaryFiles)
{
    Store("[main]\na=1\n");
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(WriteIniString(path, "main", QStringLiteral("k%1").arg(i), "v"));
    // Hidden entries are listed too, so a temporary file left under a name with a leading dot
    // would fail the test.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"settings.INI"});
}

TEST_F(IniFileTest, FailedWritesReportFalseAndLoseNothing)
{
    // The parent folder does not exist, so there is nowhere to put the file, and the caller learns
    // it from the result.
    EXPECT_FALSE(WriteIniString(dir.filePath("missing/settings.INI"), "main", "k", "v"));

    // A path that cannot be read as a file is never replaced.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.INI"));
    EXPECT_FALSE(WriteIniString(dir.filePath("folder.INI"), "main", "k", "v"));
    EXPECT_TRUE(QFileInfo(dir.filePath("folder.INI")).isDir());
}

// The usual replacement needs a new file in the folder. Here the folder refuses one while the file
// itself may be written, so the write has to go into the existing file. The unchanged inode at the
// end shows that it did.
TEST_F(IniFileTest, AFolderThatTakesNoTemporaryGetsTheFileRewrittenInPlace)
{
    Store("[main]\nk=old\n");
    const QByteArray name = QFile::encodeName(path);
    // QTemporaryDir makes a folder that only its owner may enter. With 0755 another user can reach
    // the file but still cannot create one beside it.
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // Lets any user write the file itself, which leaves the folder as the one obstacle.
    ASSERT_EQ(chmod(name.constData(), 0666), 0);
    struct stat before {};
    ASSERT_EQ(::stat(name.constData(), &before), 0);
    const auto write = [this] { return WriteIniString(path, "main", "k", "new"); };
    if (geteuid() == 0) {
        // Permissions do not bind root: try as nobody, who owns neither.
        const int status = test::ExitStatusAsNobody(write);
        // A negative status means that the check could not be run as another user at all, which
        // says nothing about the write, so the test is skipped and not failed.
        if (status < 0)
            GTEST_SKIP() << "cannot run as an unprivileged user";
        EXPECT_EQ(status, 0) << "the file nobody may write was not written";
    } else {
        // An ordinary user owns the folder, so taking away its own write permission is enough to
        // keep a temporary file out.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const bool written = write();
        // Given back before the result is checked, so that QTemporaryDir can delete the folder's
        // content even when the check fails.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        EXPECT_TRUE(written);
    }
    EXPECT_EQ(Content(), "[main]\nk=new\n");
    struct stat after {};
    ASSERT_EQ(::stat(name.constData(), &after), 0);
    // A replacement by rename would give the path another inode. Owner and mode are compared as
    // well, because a file made anew by another user would change them.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(tv::FileMode(after.st_mode), tv::FileMode(before.st_mode));
}

// In a folder where anyone may create files, a link made by another user could lead the program to
// a file of someone else's choosing. The test runs once with a stranger's link, which must be
// ignored, and once with the user's own link, which must be followed, both pointing at the same
// file.
TEST_F(IniFileTest, AStrangersLinkInASharedFolderIsNeitherReadNorWrittenThrough)
{
    // Giving a link to another owner needs root, so there is no variant of this test for an
    // ordinary user.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make links of other users";
    constexpr uid_t kStranger = 12345;
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(chmod(folder.constData(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "/home").constData(), 0755), 0);
    ASSERT_EQ(chown((folder + "/home").constData(), test::kNobody, test::kNobody), 0);
    ASSERT_EQ(mkdir((folder + "/shared").constData(), 01777), 0);
    // The mode passed to mkdir is cut by the umask: with 022, 01777 would become 01755. The chmod
    // sets all bits, so the folder is writable for everyone and sticky, as /tmp is.
    ASSERT_EQ(chmod((folder + "/shared").constData(), 01777), 0);
    const QByteArray own = folder + "/home/own.txt";
    const QByteArray link = folder + "/shared/tessaview.INI";
    const QString linkName = QFile::decodeName(link);
    for (const uid_t owner : {kStranger, test::kNobody}) {
        const bool followed = owner == test::kNobody;
        SCOPED_TRACE(followed ? "one's own link" : "a stranger's link");
        QFile file(QFile::decodeName(own));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // "[main]" with its line end is 7 bytes and "key=mine" with its own is 9, so 16 are
        // written. Truncating and refilling also resets the file between the two rounds.
        ASSERT_EQ(file.write("[main]\nkey=mine\n"), 16);
        file.close();
        // The file must belong to the user who will write it, or the round with that user's own
        // link could not succeed.
        ASSERT_EQ(chown(own.constData(), test::kNobody, test::kNobody), 0);
        ::unlink(link.constData());
        ASSERT_EQ(symlink(own.constData(), link.constData()), 0);
        // lchown changes the link itself. chown would follow it and change the owner of the file
        // behind it.
        ASSERT_EQ(lchown(link.constData(), owner, owner), 0);
        // Another program holds the file's lock: a writer led there by a
        // stranger's link would wait for it.
        const int locked = ::open(own.constData(), O_RDONLY | O_CLOEXEC);
        // The lock belongs to this opening of the file, so a writer that opens the file again has
        // to wait until this descriptor is closed.
        ASSERT_GE(locked, 0);
        ASSERT_EQ(flock(locked, LOCK_EX), 0);
        // A link of one's own is followed, and the write then needs the lock, so it is released
        // first. For a stranger's link it stays held until the run is over: a writer that followed
        // the link would be stuck on it.
        if (followed)
            ::close(locked);
        const int status = test::ExitStatusAsNobody([&] {
            ::signal(SIGALRM, [](int) { _exit(3); });
            // Ten seconds of waiting raise SIGALRM, whose handler exits with 3, so a write stuck
            // on the lock ends with a status that can be told from a failed comparison.
            alarm(10);
            testing::internal::CaptureStderr();
            const QString read = ReadIniString(linkName, "main", "key", "dflt");
            const bool written = WriteIniString(linkName, "main", "key", "new");
            const std::string said = testing::internal::GetCapturedStderr();
            if (followed)
                return read == "mine" && written && said.empty();
            // The read and the write both meet the ignored link, yet the expected text is a single
            // message: the second call must not repeat it.
            return read == "dflt" && !written
                && said
                       == "tessaview: ignoring settings file \"" + link.toStdString()
                              + "\": a symbolic link another user made in a shared folder, not "
                                "followed; "
                                "defaults are used and the file is left as it is\n";
        });
        // Closed before the status is looked at, so that the skip below does not leave the
        // descriptor open.
        if (!followed)
            ::close(locked);
        if (status < 0)
            GTEST_SKIP() << "cannot run as an unprivileged user";
        EXPECT_EQ(status, 0) << "3: it waited for the lock";
        QFile after(QFile::decodeName(own));
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        // Read directly and not through the link: the stranger's round must leave "mine" in place,
        // and the user's own round must have changed the file behind the link.
        EXPECT_EQ(after.readAll(), followed ? "[main]\nkey=new\n" : "[main]\nkey=mine\n");
    }
}

// A settings file its user froze, shares or links is left as they set it:
// a read-only one keeps its settings, silently; one owned by someone else or
// linked elsewhere is rewritten where it is.
TEST_F(IniFileTest, ReplacingKeepsWhatTheUserSet)
{
    const QByteArray name = QFile::encodeName(path);
    const QByteArray link = QFile::encodeName(dir.filePath("linked.INI"));
    // The read-only case runs for root too, whom mode 0444 would not stop from writing, so the
    // refusal has to come from looking at the mode and not from a failed open. Changing the owner
    // needs root, hence the needsRoot flag, which leaves that case out for ordinary users.
    const struct {
        const char* name;
        std::function<void()> setUp;
        bool needsRoot;
        bool written;
    } cases[] = {
        {"read-only", [&] { ASSERT_EQ(chmod(name.constData(), 0444), 0); }, false, false},
        {"another owner", [&] { ASSERT_EQ(::chown(name.constData(), 65534, 65534), 0); }, true, true},
        {"hard-linked", [&] { ASSERT_EQ(::link(name.constData(), link.constData()), 0); }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && geteuid() != 0)
            continue;
        ::unlink(link.constData());
        ::unlink(name.constData());
        // The old names are unlinked first, so this makes a new file with the default owner and
        // mode. Otherwise the 0444 file of the first case would stop an ordinary user's Store in
        // the next one.
        Store("[main]\nk=old\n");
        // Runs after the content is in place, since the read-only case would block it, and before
        // the stat, so that "before" records the state the user set.
        c.setUp();
        struct stat before {};
        ASSERT_EQ(::stat(name.constData(), &before), 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(WriteIniString(path, "main", "k", "new"), c.written);
        // The refusal for the read-only file shows in the return value alone; unlike the ignored
        // files further down, it gives no message.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(Content(), c.written ? "[main]\nk=new\n" : "[main]\nk=old\n");
        EXPECT_EQ(ReadIniString(path, "main", "k", "dflt"), c.written ? "new" : "old");
        struct stat after {};
        ASSERT_EQ(::stat(name.constData(), &after), 0);
        // The same inode holds for all cases, whether the write was refused or done in place.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(tv::FileMode(after.st_mode), tv::FileMode(before.st_mode));
        // For the hard-linked case the count must stay 2. Replacing the file by a rename would
        // leave this name with 1 and cut the other name off from the new content.
        EXPECT_EQ(after.st_nlink, before.st_nlink);
    }
}

// Every value the program may write reads back exactly, in every kind of
// file, and writing it again leaves the file byte for byte the same.
TEST_F(IniFileTest, EveryValueRoundTrips)
{
    QString controls;
    // Takes 1 to 31 without LF and CR, which a write refuses, so 29 characters; DEL, added below,
    // makes 30.
    for (char16_t c = 1; c < 0x20; ++c) {
        if (c != '\n' && c != '\r')
            controls += QChar(c);
    }
    controls += QChar(0x7F);
    const QString values[] = {
        "",
        "plain.txt",
        "  f.txt",
        "f.txt  ",
        "\tf.txt\t",
        " ",
        "\t \t",
        "\uFEFFmap.txt",
        "\uFEFF",
        "\uFEFF\uFEFF ",
        "map\uFEFF",
        "\"",
        "\"\"",
        "\"quoted\"",
        "\"\"twice\"\"",
        "\" leading",
        "trailing \"",
        " \" ",
        "say \"hi\"",
        "'",
        "''",
        "'quoted'",
        "''twice''",
        "' spaced '",
        "'\"mixed\"'",
        "\"'mixed'\"",
        "'half\"",
        "key=value",
        "=",
        ";not a comment",
        "[not a section]",
        "C:\\old\\path\\map.txt",
        "/home/\u00FCber/Gr\u00F6\u00DFe \u00E9t\u00E9/map.txt",
        "\U0001F5FA map \u4E16\u754C.txt",
        controls,
        QString(300, 'x'),
        QString(100000, 'y') + ' ',
    };
    const struct {
        const char* name;
        QByteArray before;
    } files[] = {
        {"no file", "<none>"},
        {"empty file", ""},
        {"entry in place with blanks", "; c\n[main]\n  KEY = old \nz=1\n"},
        {"CRLF file", "[main]\r\nkey=old\r\n[b]\r\n"},
        {"bare CR file, last line ending in CR", "[x]\ry=1\r[main]\rkey=old\r"},
        {"last line without line end", "[main]\nkey=old"},
        {"byte order mark", "\xEF\xBB\xBF[main]\nkey=\"\"\n"},
    };
    for (const auto& file : files) {
        for (const QString& value : values) {
            SCOPED_TRACE(testing::Message()
                         << file.name << ", value " << testing::PrintToString(value));
            QFile::remove(path);
            if (file.before != "<none>")
                Store(file.before);
            ASSERT_TRUE(WriteIniString(path, "main", "key", value));
            // Written under "main" and read under "MAIN", so the match without regard to case is
            // checked for every value as well.
            EXPECT_EQ(ReadIniString(path, "MAIN", "key", "dflt"), value);
            const QByteArray written = Content();
            // The names are in other case again, so this must find the entry just written and not
            // add a second one. The unchanged bytes afterwards show that quotes do not pile up
            // when a value is written repeatedly.
            ASSERT_TRUE(WriteIniString(path, "Main", "Key", value));
            EXPECT_EQ(Content(), written);
            // Only the file with bare CR line ends holds y=1. The entry stands in a section before
            // the changed one and must still be read after both writes.
            if (file.before.contains("y=1")) {
                EXPECT_EQ(ReadIniString(path, "x", "y", "dflt"), "1");
            }
        }
    }
}

TEST_F(IniFileTest, BytesRoundTripAsTheyAre)
{
    // The byte functions must pass on what has no faithful QString form, such as a Latin-1 \xE9 in
    // a file name. The last value is given a length because a plain literal would end at its NUL
    // and leave "a".
    const QByteArray values[] = {
        "caf\xE9.txt",           // Latin-1, not UTF-8
        "\xFF\xFE  ",            // not UTF-8, with trailing blanks
        "\xEF\xBB\xBF\x80",      // byte order mark, then a stray continuation byte
        QByteArray("a\0b", 3),  // bytes after a NUL are kept
    };
    for (const QByteArray& value : values) {
        SCOPED_TRACE(testing::PrintToString(value));
        ASSERT_TRUE(WriteIniBytes(path, "main", "map", value));
        EXPECT_EQ(ReadIniBytes(path, "main", "map", "dflt"), value);
        const QByteArray written = Content();
        ASSERT_TRUE(WriteIniBytes(path, "main", "map", value));
        EXPECT_EQ(Content(), written);
    }
    EXPECT_EQ(ReadIniBytes(path, "main", "none", "dflt"), "dflt");
    EXPECT_FALSE(WriteIniBytes(path, "main", "map", "a\rb"));
    // values[3] was the last value written in the loop, so finding it here shows that the refused
    // write with a CR left the entry alone.
    EXPECT_EQ(ReadIniBytes(path, "main", "map", "dflt"), values[3]);
}

// The cache never hides a change, however quickly it follows the last read.
TEST_F(IniFileTest, EveryChangeOfTheFileIsSeen)
{
    // i % 10 gives each round a digit other than the one before, while the file stays 11 bytes
    // long on the same inode. Size and inode therefore cannot reveal the change, and the rounds
    // follow one another with no pause.
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        const QByteArray digit = QByteArray::number(i % 10);
        Store("[main]\nk=" + digit + "\n"); // rewritten in place: same inode, same size
        ASSERT_EQ(ReadIniString(path, "main", "k", "dflt"), QString::fromLatin1(digit));
        // The same read once more: the file has not changed since, so an answer taken from the
        // cache must be right too.
        ASSERT_EQ(ReadIniString(path, "main", "k", "dflt"), QString::fromLatin1(digit));
    }
    // Replaced by a rename, as editors save.
    const QString other = dir.filePath("other.INI");
    {
        // The block closes the file at its end, so its bytes are written out before the rename
        // puts it in place.
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[main]\nk=renamed\n");
    }
    ASSERT_EQ(
        std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()),
        0);
    EXPECT_EQ(ReadIniString(path, "main", "k", "dflt"), "renamed");
    // Written by us, then changed by someone else at once.
    ASSERT_TRUE(WriteIniString(path, "main", "k", "ours"));
    // "them" is as long as "ours", so a cache filled by our own write cannot notice this change by
    // the file's size.
    Store("[main]\nk=them\n");
    EXPECT_EQ(ReadIniString(path, "main", "k", "dflt"), "them");
    QFile::remove(path);
    // A removed file must not go on living in the cache: the default comes back at once.
    EXPECT_EQ(ReadIniString(path, "main", "k", "dflt"), "dflt");
}

// A settings file that is not a plain, readable file of a sane size is left
// alone: defaults, no write, one line on standard error.
TEST_F(IniFileTest, IgnoredFilesGiveDefaultsAndAreNeverWritten)
{
    const QByteArray name = QFile::encodeName(path);
    // For the file one byte too large, the two lines take 7 + 6 = 13 bytes and the filler takes
    // the limit less 12, which together is the limit plus 1, or 1048577.
    const struct {
        const char* name;
        std::function<void()> make;
        const char* why;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(mkfifo(name.constData(), 0644), 0); },
         "not a regular file but a FIFO"},
        {"folder", [&] { ASSERT_EQ(mkdir(name.constData(), 0755), 0); },
         "not a regular file but a folder"},
        {"link to /dev/zero", [&] { ASSERT_EQ(symlink("/dev/zero", name.constData()), 0); },
         "not a regular file but a character device"},
        {"1 MiB + 1 byte",
         [&] { Store("[main]\nkey=v\n" + QByteArray(kMaxIniFileSize - 12, ';')); },
         "larger than 1048576 bytes"},
        {"sparse 5 GB",
         [&] {
             Store("[main]\nkey=v\n");
             // Extends the file with a hole, so the 5368709120 bytes take almost no disk space.
             // The shift is done in qint64 because 5 << 30 does not fit in an int.
             ASSERT_EQ(truncate(name.constData(), qint64{5} << 30), 0);
         },
         "larger than 1048576 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        struct stat before {};
        // lstat describes the link itself. stat would follow the link to /dev/zero and report on
        // the device, so a replaced link could go unnoticed.
        ASSERT_EQ(lstat(name.constData(), &before), 0);
        // Decides whether the test may read the file itself: opening a FIFO would wait for a
        // writer, /dev/zero never ends and 5 GB would be loaded whole. Twice the limit still lets
        // the file of 1048577 bytes in.
        const bool smallFile = S_ISREG(before.st_mode) && before.st_size <= 2 * kMaxIniFileSize;
        const QByteArray bytesBefore = smallFile ? Content() : QByteArray();

        alarm(30); // a read that blocks fails the test instead of hanging it
        testing::internal::CaptureStderr();
        // Three rounds make nine calls, while the text expected below is one line, so repeated
        // calls on an unchanged file must stay silent after the first.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ReadIniString(path, "main", "key", "dflt"), "dflt");
            EXPECT_FALSE(WriteIniString(path, "main", "key", "new"));
            EXPECT_FALSE(WriteIniString(path, "other", "k", "v"));
        }
        const std::string said = testing::internal::GetCapturedStderr();
        // Cancels the pending alarm, which would otherwise end the test program during a later
        // test.
        alarm(0);
        EXPECT_EQ(said, "tessaview: ignoring settings file \"" + name.toStdString() +
                            "\": " + c.why +
                            "; defaults are used and the file is left as it is\n");

        struct stat after {};
        ASSERT_EQ(lstat(name.constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(tv::FileMode(after.st_mode), tv::FileMode(before.st_mode));
        EXPECT_EQ(after.st_size, before.st_size);
        if (!bytesBefore.isEmpty()) {
            EXPECT_EQ(Content(), bytesBefore);
        }
        // QDir::System is needed for the listing to show FIFOs and devices; without it the FIFO
        // would be missing and the list would come out empty. An additional name would be a
        // leftover of a refused write.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden |
                                             QDir::NoDotAndDotDot | QDir::System),
                  QStringList{"settings.INI"});
        // Removes the folder of the folder case; the next line removes the other kinds. The name
        // must be free again, since mkfifo, mkdir and symlink fail on one that exists.
        QDir(path).removeRecursively();
        QFile::remove(path);
    }
}

TEST_F(IniFileTest, FileOfExactlyTheLimitIsRead)
{
    const QByteArray head = "[main]\nkey=v\n;";
    // The head is 7 + 6 + 1 = 14 bytes, and the filler brings the file to exactly the limit. The
    // semicolon at the end of the head makes the filler one long comment, so it cannot be taken
    // for an entry.
    Store(head + QByteArray(kMaxIniFileSize - head.size(), 'x'));
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadIniString(path, "main", "key", "dflt"), "v");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A file that becomes unusable is reported once for that state, and read
// again as soon as it is a plain file once more.
TEST_F(IniFileTest, EachStateOfAFileIsReportedOnce)
{
    const QByteArray name = QFile::encodeName(path);
    Store("[main]\nkey=v\n");
    EXPECT_EQ(ReadIniString(path, "main", "key", "dflt"), "v");
    QFile::remove(path);
    ASSERT_EQ(mkfifo(name.constData(), 0644), 0);
    testing::internal::CaptureStderr();
    // Five reads of the same FIFO must give one line of output, counted by its line end. A read
    // that opened the FIFO and waited for a writer would hang here.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ReadIniString(path, "main", "key", "dflt"), "dflt");
    EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStderr()).count('\n'), 1);
    QFile::remove(path);
    Store("[main]\nkey=back\n");
    // That the file was ignored before must not stick: a plain file under the same name is read
    // again on the next call.
    EXPECT_EQ(ReadIniString(path, "main", "key", "dflt"), "back");
}

TEST_F(IniFileTest, UnreadableFileIsIgnored)
{
    Store("[main]\nkey=v\n");
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(chmod(name.constData(), 0), 0);
    // Holds the whole check in one function that returns a bool, so that it can run either
    // directly or as another user, where its result comes back as an exit status.
    const auto check = [&] {
        testing::internal::CaptureStderr();
        // Two reads and a write meet the unreadable file, and the comparison below allows for a
        // single message from all three.
        const bool ok = ReadIniString(path, "main", "key", "dflt") == "dflt" &&
                        ReadIniString(path, "main", "other", "dflt") == "dflt" &&
                        !WriteIniString(path, "main", "key", "new");
        const std::string said = testing::internal::GetCapturedStderr();
        return ok && said == "tessaview: ignoring settings file \"" + name.toStdString() +
                                 "\": cannot be read: Permission denied; defaults are used and "
                                 "the file is left as it is\n";
    };
    if (geteuid() == 0) {
        // Opens the folder to other users, so that the refusal comes from the file's own mode and
        // not from a folder they cannot enter.
        ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const int status = test::ExitStatusAsNobody(check);
        if (status < 0)
            GTEST_SKIP() << "cannot run as an unprivileged user";
        EXPECT_EQ(status, 0);
    } else {
        EXPECT_TRUE(check());
    }
    // Makes the file readable again for an ordinary user, as Content would otherwise give
    // "<missing>" and not the bytes to compare.
    ASSERT_EQ(chmod(name.constData(), 0644), 0);
    EXPECT_EQ(Content(), "[main]\nkey=v\n");
}

// A group's writes make the bytes the writes one by one make, in one
// replace when the group ends (nothing before), the outermost group of a
// nest writing; a write whose value the file already stands for is left
// out, judged on the file as it is when the group ends.
TEST_F(IniFileTest, AGroupOfWritesIsOneReplaceWithTheBytesOfTheWritesOneByOne)
{
    const QByteArray start = "; kept\n[main]\nk=old\nn=007\n[other]\nx=1\n";
    // The order and the repeated key matter: k is written twice, so the group has to end with
    // "newer". The last write is the byte 0xFF, which is not valid UTF-8, so a group must carry
    // raw bytes as well as text.
    const auto writeAll = [&](const QString& file) {
        EXPECT_TRUE(WriteIniString(file, "main", "k", "new"));
        EXPECT_TRUE(WriteIniString(file, "main", "added", "a"));
        EXPECT_TRUE(WriteIniString(file, "fresh", "f", "1"));
        EXPECT_TRUE(WriteIniString(file, "main", "k", "newer"));
        EXPECT_TRUE(WriteIniBytes(file, "other", "x", "\xff"));
    };
    const QString oneByOne = dir.filePath("one-by-one.INI");
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "file there" : "no file");
        QFile::remove(path);
        QFile::remove(oneByOne);
        if (exists) {
            Store(start);
            QFile copy(oneByOne);
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.write(start);
        }
        // No group is open here, so these writes take effect one by one and produce the bytes that
        // the grouped result is compared with.
        writeAll(oneByOne);
        struct stat before {};
        const bool there = ::stat(QFile::encodeName(path).constData(), &before) == 0;
        {
            // The group works through its lifetime: writes made while it exists are held back and
            // reach the file when the outermost one is destroyed. The inner braces therefore
            // decide when the writing happens.
            const IniWriteGroup group;
            {
                const IniWriteGroup inner;
                writeAll(path);
            }
            // The inner group has ended, but the outer one is still open, so the file must be
            // untouched although the writes have already returned true.
            EXPECT_EQ(Content(), exists ? start : QByteArray("<missing>"));
        }
        QFile result(oneByOne);
        ASSERT_TRUE(result.open(QIODevice::ReadOnly));
        EXPECT_EQ(Content(), result.readAll());
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
        // Without a file beforehand there is no inode to compare, and "before" was never filled
        // in.
        if (there) {
            EXPECT_NE(after.st_ino, before.st_ino);   // replaced, not edited
        }
    }

    // Kept when the file stands for the value, however it is spelt there.
    Store("[main]\nflag=yes\nn=007\n");
    {
        const IniWriteGroup group;
        // Such a function gets the stored bytes, or null when there is no entry, so it must test
        // the pointer before using it. Returning true leaves the write out: "007" converts to 7,
        // so the 7 written below need not replace it.
        const IniKeeps sameNumber = [](const QByteArray* stored) { return stored && stored->toInt() == 7; };
        const IniKeeps sameTruth = [](const QByteArray* stored) { return stored && stored->toUpper() == "YES"; };
        EXPECT_TRUE(WriteIniString(path, "main", "n", "7", sameNumber));
        EXPECT_TRUE(WriteIniString(path, "main", "flag", "True", sameTruth));
        EXPECT_TRUE(WriteIniString(path, "main", "missing", "m", [](const QByteArray* stored) { return !stored; }));
        // Changed by another program before the group ends: judged on that.
        Store("[main]\nflag=no\nn=007\n");
    }
    // Judged on the file as last stored: "no" is not YES, so flag becomes True; 007 still counts
    // as 7 and keeps its spelling; the missing entry gets null, its function returns true and no
    // line is added. Had the first content been used, "yes" would have kept flag from being
    // written.
    EXPECT_EQ(Content(), "[main]\nflag=True\nn=007\n");
}

// A writer waits for another that holds the settings file's lock, so the
// file is never read by one while another is replacing it.
TEST_F(IniFileTest, AWriteWaitsForTheLockOfAnotherWriter)
{
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "on the file" : "on its folder, before there is a file");
        QFile::remove(path);
        if (exists)
            Store("[main]\nk=1\n");
        // Without a settings file there is nothing to lock, so the writer is expected to wait on
        // the folder's lock.
        const int held = ::open(QFile::encodeName(exists ? path : dir.path()).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        std::atomic<bool> done{false};
        // flock ties the lock to one opening of the file, so it holds back a thread of the same
        // process too, provided the writer opens the file for itself.
        std::thread writer([&] {
            EXPECT_TRUE(WriteIniString(path, "main", "k", "2"));
            done = true;
        });
        ::usleep(200 * 1000);
        // After 200 ms the writer must still be waiting. EXPECT and not ASSERT is used until the
        // join: leaving the test early would destroy a std::thread that is still joinable, which
        // ends the program.
        EXPECT_FALSE(done.load());
        EXPECT_EQ(Content(), exists ? QByteArray("[main]\nk=1\n") : QByteArray("<missing>"));
        ::close(held);
        // The lock went with the descriptor just closed, so the writer can finish. Joining before
        // the content is read makes sure the write is complete.
        writer.join();
        EXPECT_EQ(Content(), "[main]\nk=2\n");
    }
}

} // namespace
} // namespace tv

// The current folder and file kinds by bytes, and the system's path limits.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/file_names.h"
#include "platform/file_paths.h"

namespace tv {
namespace {

// The current folder belongs to the whole process, so each test notes it first and goes back to it
// at the end. TearDown runs before the members are destroyed, so the process has left the
// temporary folder by the time QTemporaryDir removes it.
class FilePaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previous = CurrentFolder();
    }
    void TearDown() override { EnterFolder(previous); }

    // Joins bytes, not text, so a name such as "caf\xE9" reaches the system calls as it stands. An
    // empty name gives the folder's path with a slash at its end.
    QByteArray Path(const QByteArray& name) const { return QFile::encodeName(folder.path()) + '/' + name; }

    // Creates the folders of `relative` under the temporary folder, by bytes.
    void MakeFolders(const QByteArray& relative) const
    {
        QByteArray path = QFile::encodeName(folder.path());
        // Each round makes one level, so a parent is there before its child. mkdir fails on a
        // folder that exists, so the levels named must all be new.
        for (const QByteArray& name : relative.split('/')) {
            path += '/' + name;
            ASSERT_EQ(::mkdir(path.constData(), 0700), 0) << path.toStdString();
        }
    }

    QTemporaryDir folder;
    QString previous;
};

TEST_F(FilePaths, EntersAndReadsFoldersOfAnyBytesAndLength)
{
    // The second case has three names of 120 bytes and two slashes, 362 bytes below the temporary
    // folder. Each name stays within 255, so just the length of the whole path is put to the test.
    const struct {
        const char* name;
        QByteArray relative;
    } cases[] = {
        {"Latin-1 name", "caf\xE9"},
        {"deeper than 255 characters", QByteArray(120, 'a') + '/' + QByteArray(120, 'b') + '/'
                                           + QByteArray(120, 'c')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeFolders(c.relative);
        const QString wanted = FileNameText(Path(c.relative));
        ASSERT_TRUE(EnterFolder(wanted));
        EXPECT_EQ(FileNameBytes(CurrentFolder()), Path(c.relative));
        ASSERT_TRUE(EnterFolder(previous));
    }
    EXPECT_FALSE(EnterFolder(QString()));
    EXPECT_FALSE(EnterFolder(FileNameText(Path("nowhere"))));
}

// As a confirmed file dialog leaves it: the folder of the chosen file is current.
TEST_F(FilePaths, EntersTheFolderOfAFile)
{
    MakeFolders("caf\xE9");
    // MakeFolders made the folder but no file in it: the folder must exist, the file need not.
    ASSERT_TRUE(EnterFolderOf(FileNameText(Path("caf\xE9/d\xE9p.txt"))));
    EXPECT_EQ(FileNameBytes(CurrentFolder()), Path("caf\xE9"));
    // A name without a folder leaves the current one.
    ASSERT_TRUE(EnterFolderOf(QStringLiteral("grid.txt")));
    EXPECT_EQ(FileNameBytes(CurrentFolder()), Path("caf\xE9"));
    // The folder of a file at the root is "/", not the empty text before the slash, which
    // EnterFolder refuses.
    ASSERT_TRUE(EnterFolderOf(QStringLiteral("/grid.txt")));
    EXPECT_EQ(CurrentFolder(), QStringLiteral("/"));
    EXPECT_FALSE(EnterFolderOf(FileNameText(Path("nowhere/grid.txt"))));
}

TEST_F(FilePaths, OnlyARegularFileIsOne)
{
    ASSERT_EQ(::mkfifo(Path("fifo").constData(), 0600), 0);
    const int file = ::open(Path("d\xE9p.txt").constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(file, 0);
    ::close(file);
    ASSERT_EQ(::symlink(Path("d\xE9p.txt").constData(), Path("link").constData()), 0);
    // The link counts as regular because its target is. Path("") ends in a slash and so names the
    // folder itself.
    const struct {
        QByteArray path;
        bool regular;
    } cases[] = {
        {Path("d\xE9p.txt"), true}, {Path("link"), true},  {Path("fifo"), false},
        {Path(""), false},          {"/dev/null", false},  {"/dev/zero", false},
        {QFile::encodeName(folder.path()), false},         {Path("gone.txt"), false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(IsRegularFile(FileNameText(c.path)), c.regular);
    }
}

TEST(PathLimitProblem, CountsBytesOfEachNameAndOfThePath)
{
    // Grows by 201 characters a round, 200 letters and a slash, until fewer than 201 are missing:
    // 20 rounds make 4020, and 75 letters fill up to 4095. No name comes near 255, so only the
    // limit of the path can be hit.
    QString path4095;
    while (path4095.size() < 4095 - 201)
        path4095 += QString(200, u'p') + u'/';
    path4095 += QString(4095 - path4095.size(), u'x');
    const struct {
        const char* name;
        QString path;
        const char* problem;   // nullptr: within the limits
    } cases[] = {
        {"short", "maps/out.BMP", nullptr},
        {"a name of 255 bytes", QString(255, u'n'), nullptr},
        {"a name of 256 bytes", "maps/" + QString(256, u'n'), "has 256 bytes; at most 255 are allowed"},
        {"two-byte letters", QString(128, QChar(0x00E9)), "has 256 bytes"},
        {"kept bytes count one each", FileNameText(QByteArray(255, '\xE9')), nullptr},
        {"a path of 4095 bytes", path4095, nullptr},
        {"a path of 4096 bytes", path4095 + u'x', "the path has 4096 bytes; at most 4095 are allowed"},
        {"doubled slashes are no names", "a//b///c", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> problem = PathLimitProblem(c.path);
        if (!c.problem) {
            // The message is evaluated only when the comparison fails, and then problem holds a
            // text to show.
            EXPECT_EQ(problem, std::nullopt) << problem->toStdString();
            continue;
        }
        ASSERT_TRUE(problem.has_value());
        EXPECT_TRUE(problem->contains(QString::fromLatin1(c.problem))) << problem->toStdString();
    }
}

// Only the last extension of the program's name gives way to ".INI": "Tessa.View.exe" becomes
// "Tessa.View.INI". The folder is joined with one slash, whether or not it ends in one.
TEST(SettingsFile, IsNamedForTheProgramInItsFolder)
{
    const struct {
        const char* program;
        const char* folder;
        const char* path;
    } cases[] = {
        {"/usr/local/bin/tessaview", "/home/ann", "/home/ann/tessaview.INI"},
        {"/opt/tv/Tessa.View.exe", "/data/", "/data/Tessa.View.INI"},
        {"/opt/tv/.hidden", "/data", "/data/.hidden.INI"},   // a leading point is no extension
        {"tessaview", "/", "/tessaview.INI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(SettingsFilePath(c.folder, c.program), c.path);
    }
    EXPECT_EQ(SettingsFileName("/usr/bin/tessaview"), "tessaview.INI");
}

TEST(AbsoluteName, JoinsAndDropsOnlyPointsAndDoubledSlashes)
{
    const struct {
        const char* folder;
        const char* name;
        const char* absolute;
    } cases[] = {
        {"/home/ann", "a.txt", "/home/ann/a.txt"},
        {"/home/ann", "./data//a.txt", "/home/ann/data/a.txt"},
        {"/home/ann", "../bob/a.txt", "/home/ann/../bob/a.txt"},   // a link may lie before ".."
        {"/home/ann", "/tmp/./b.txt", "/tmp/b.txt"},
        {"/", "a.txt", "/a.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AbsoluteName(c.folder, c.name), c.absolute);
    }
}

} // namespace
} // namespace tv

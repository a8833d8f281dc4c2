#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/as_nobody.h"

namespace tv {
namespace {

using test::kNobody;

struct Outcome {
    bool ok = false;
    AtomicFile::Way way = AtomicFile::Way::Unnamed;
    QString error;
};

Outcome Write(const QByteArray& path, const QByteArray& content)
{
    Outcome outcome;
    AtomicFile file(path);
    if (!file.Open()) {
        outcome.error = file.Error();
        return outcome;
    }
    outcome.way = file.HowWritten();
    outcome.ok = file.Device()->write(content) == content.size() && file.Commit();
    if (!outcome.ok)
        outcome.error = file.Error();
    return outcome;
}

class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(chmod(Folder().constData(), 0755), 0);
    }
    void TearDown() override
    {
        SetWriteFunctionForTesting(nullptr);
        SetUnnamedTemporariesForTesting(true);
    }

    QByteArray Folder() const { return QFile::encodeName(dir.path()); }
    QByteArray Path(const char* name = "file") const { return Folder() + "/" + name; }

    void Store(const QByteArray& content, mode_t mode = 0644, const char* name = "file") const
    {
        QFile file(QFile::decodeName(Path(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(content), content.size());
        file.close();
        ASSERT_EQ(chmod(Path(name).constData(), mode), 0);
    }
    QByteArray Content(const char* name = "file") const
    {
        QFile file(QFile::decodeName(Path(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    struct stat Stat(const char* name = "file") const
    {
        struct stat info {};
        ::stat(Path(name).constData(), &info);
        return info;
    }
    void Clear() const
    {
        for (const QString& name : Entries()) {
            const QByteArray path = Path(QFile::encodeName(name).constData());
            if (::unlink(path.constData()) != 0)
                ::rmdir(path.constData());
        }
    }
    QStringList Entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                          QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
};

TEST_F(AtomicFileTest, ANewFileIsLinkedIntoPlaceWithTheUsualPermissions)
{
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
        SetUnnamedTemporariesForTesting(unnamed);
        ::unlink(Path().constData());
        const mode_t mask = ::umask(022);
        const Outcome outcome = Write(Path(), "new");
        ::umask(mask);
        ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
        EXPECT_EQ(outcome.way, unnamed ? AtomicFile::Way::Unnamed : AtomicFile::Way::Named);
        EXPECT_EQ(Content(), "new");
        EXPECT_EQ(tv::FileMode(Stat().st_mode & 07777), tv::FileMode(0644));
        EXPECT_EQ(Entries(), QStringList{"file"});
        // Replacing it goes the same way and keeps its permissions.
        ASSERT_EQ(chmod(Path().constData(), 0640), 0);
        const ino_t before = Stat().st_ino;
        const Outcome again = Write(Path(), "newer");
        ASSERT_TRUE(again.ok) << again.error.toStdString();
        EXPECT_EQ(again.way, outcome.way);
        EXPECT_EQ(Content(), "newer");
        EXPECT_EQ(tv::FileMode(Stat().st_mode & 07777), tv::FileMode(0640));
        EXPECT_NE(Stat().st_ino, before) << "an own file is replaced whole, not rewritten";
        EXPECT_EQ(Entries(), QStringList{"file"});
    }
}

TEST_F(AtomicFileTest, WhatTheUserSetIsKept)
{
    const struct {
        const char* name;
        std::function<void()> setUp;
        bool needsRoot;
        bool written;
        const char* reason;   // when not written
    } cases[] = {
        {"a second hard link", [&] { ASSERT_EQ(::link(Path().constData(), Path("link").constData()), 0); },
         false, true, ""},
        {"another owner", [&] { ASSERT_EQ(::chown(Path().constData(), kNobody, kNobody), 0); }, true, true, ""},
        {"made read-only", [&] { ASSERT_EQ(chmod(Path().constData(), 0444), 0); }, false, false,
         "Permission denied"},
        {"a folder of that name", [&] {
             ::unlink(Path().constData());
             ASSERT_EQ(::mkdir(Path().constData(), 0755), 0);
         }, false, false, "Is a directory"},
        {"a FIFO of that name", [&] {
             ::unlink(Path().constData());
             ASSERT_EQ(::mkfifo(Path().constData(), 0644), 0);
         }, false, false, "Not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && geteuid() != 0)
            continue;
        Clear();
        Store("old content", 0664);
        c.setUp();
        const struct stat before = Stat();
        const QStringList entries = Entries();
        const Outcome outcome = Write(Path(), "new");
        const struct stat after = Stat();
        EXPECT_EQ(Entries(), entries) << "no file of ours is left, none is lost";
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(tv::FileMode(after.st_mode), tv::FileMode(before.st_mode));
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        if (c.written) {
            ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
            EXPECT_EQ(outcome.way, AtomicFile::Way::InPlace);
            EXPECT_EQ(Content(), "new") << "rewritten, and cut to its new length";
        } else {
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(outcome.error, c.reason);
            if (S_ISREG(before.st_mode)) {
                EXPECT_EQ(Content(), "old content");
            }
        }
    }
}

TEST_F(AtomicFileTest, AFolderThatTakesNoTemporaryGetsTheFileRewrittenInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to play another user";
    Store("old content", 0666);
    const ino_t inode = Stat().st_ino;
    const auto write = [&] {
        const Outcome outcome = Write(Path(), "new");
        return outcome.ok && outcome.way == AtomicFile::Way::InPlace;
    };
    const int status = test::ExitStatusAsNobody(write);
    if (status < 0)
        GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Content(), "new");
    EXPECT_EQ(Stat().st_ino, inode);
    EXPECT_EQ(Stat().st_uid, 0u);
    EXPECT_EQ(tv::FileMode(Stat().st_mode & 07777), tv::FileMode(0666));
    // A new file there is refused with the system's reason.
    const int refused = test::ExitStatusAsNobody([&] { return Write(Path("other"), "x").error == "Permission denied"; });
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(Entries(), QStringList{"file"});
}

// Fails like a disk that fills after `room` bytes.
std::size_t room = 0;
ssize_t WriteUntilFull(int fd, const void* data, std::size_t size)
{
    if (room == 0) {
        errno = ENOSPC;
        return -1;
    }
    const std::size_t now = std::min(size, room);
    room -= now;
    return ::write(fd, data, now);
}

TEST_F(AtomicFileTest, AFullDiskSaysSoAndLeavesTheOldFileWhole)
{
    const QByteArray content(300000, 'x');   // beyond the device's buffer
    const struct {
        const char* name;
        bool unnamed;
        bool hardLinked;
        AtomicFile::Way way;
    } cases[] = {
        {"unnamed", true, false, AtomicFile::Way::Unnamed},
        {"named", false, false, AtomicFile::Way::Named},
        {"in place", true, true, AtomicFile::Way::InPlace},
    };
    for (const auto& c : cases) {
        for (const std::size_t full : {std::size_t{0}, std::size_t{1000}, std::size_t{200000}}) {
            SCOPED_TRACE(std::string(c.name) + ", room for " + std::to_string(full));
            ::unlink(Path("link").constData());
            Store("old content");
            if (c.hardLinked) {
                ASSERT_EQ(::link(Path().constData(), Path("link").constData()), 0);
            }
            const QStringList entries = Entries();
            SetUnnamedTemporariesForTesting(c.unnamed);
            room = full;
            SetWriteFunctionForTesting(&WriteUntilFull);
            AtomicFile file(Path());
            ASSERT_TRUE(file.Open()) << file.Error().toStdString();
            EXPECT_EQ(file.HowWritten(), c.way);
            file.Device()->write(content);
            EXPECT_FALSE(file.Commit());
            EXPECT_EQ(file.Error(), "No space left on device");
            SetWriteFunctionForTesting(nullptr);
            EXPECT_EQ(Content(), "old content");
            EXPECT_EQ(Entries(), entries);
        }
    }
}

// A child writes half a file, says so, and waits to be ended by `signal`.
void KillMidWrite(const QByteArray& path, int signalNumber)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        AtomicFile file(path);
        if (!file.Open())
            _exit(3);
        file.Device()->write(QByteArray(1 << 20, 'x'));   // past the buffer: on disk
        if (::write(ready[1], "1", 1) != 1)
            _exit(4);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child could not start its write";
    ::close(ready[0]);
    ASSERT_EQ(::kill(child, signalNumber), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signalNumber) << "ended by its own signal, as without us";
}

TEST_F(AtomicFileTest, AnInterruptedWriteLeavesNothingBehind)
{
    const struct {
        const char* name;
        bool unnamed;
        int signalNumber;
    } cases[] = {
        {"unnamed, SIGKILL", true, SIGKILL}, {"unnamed, SIGTERM", true, SIGTERM},
        {"named, SIGTERM", false, SIGTERM},  {"named, SIGINT", false, SIGINT},
        {"named, SIGHUP", false, SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUnnamedTemporariesForTesting(c.unnamed);
        Store("old content");
        KillMidWrite(Path(), c.signalNumber);
        EXPECT_EQ(Entries(), QStringList{"file"});
        EXPECT_EQ(Content(), "old content");
        KillMidWrite(Path("new"), c.signalNumber);
        EXPECT_EQ(Entries(), QStringList{"file"});
    }
}

} // namespace
} // namespace tv

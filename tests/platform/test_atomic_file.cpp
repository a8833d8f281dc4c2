/*
 * Drives AtomicFile on a real file system and checks what a write, a failure or a killed process
 * leaves in the folder. The fixture gives a test its own temporary folder, helpers to store, read
 * and list files there, and a reset of the process-wide test hooks that pick the kind of
 * temporary, the write function, the fallocate use and the copy hook. Checks that change process
 * limits, mounts or signal handling, or that end in a signal, run in a forked child that reports
 * by its exit status. A second hard link is the usual way here to force a rewrite in place, since
 * a replaced file would lose it.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <thread>

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/as_nobody.h"

namespace tv {
namespace {

using test::kNobody;

// What one Write came to. `way` holds its default until Open has succeeded, so it says something
// only about a file that was opened.
struct Outcome {
    bool ok = false;
    AtomicFile::Way way = AtomicFile::Way::Unnamed;
    QString error;
};

// One whole write, from Open to Commit. The AtomicFile is destroyed on return, so callers look at
// the folder after its destructor has run as well.
Outcome Write(const QByteArray& path, const QByteArray& content)
{
    Outcome outcome;
    AtomicFile file(path);
    if (!file.Open()) {
        outcome.error = file.Error();
        return outcome;
    }
    outcome.way = file.HowWritten();
    // A short write skips the Commit, so the file is then dropped uncommitted and `ok` stays
    // false.
    outcome.ok = file.Device()->write(content) == content.size() && file.Commit();
    if (!outcome.ok)
        outcome.error = file.Error();
    return outcome;
}

// The setters reset here are free functions and not tied to one AtomicFile, so a value left behind
// would reach the next test in the same process.
class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // QTemporaryDir makes its folder for the owner alone (0700). The tests that write as
        // nobody have to pass through it, so others get read and search rights, but no right to
        // create files.
        ASSERT_EQ(chmod(Folder().constData(), 0755), 0);
    }
    void TearDown() override
    {
        // Runs after a failed ASSERT too, so a test that returns early does not leave its hooks in
        // force.
        SetWriteFunctionForTesting(nullptr);
        SetUnnamedTemporariesForTesting(true);
        SetFallocateForTesting(true);
        SetCopyHookForTesting(nullptr);
    }

    QByteArray Folder() const { return QFile::encodeName(dir.path()); }
    // Returns a new array by value: a constData() pointer taken from it lasts until the end of the
    // full expression, which is enough for a system call's argument but not for keeping.
    QByteArray Path(const char* name = "file") const { return Folder() + "/" + name; }

    // Writes into an existing file rather than replacing it, so its inode, owner and other hard
    // links stay. A failed ASSERT returns from this helper, not from the test that called it.
    void Store(const QByteArray& content, mode_t mode = 0644, const char* name = "file") const
    {
        QFile file(QFile::decodeName(Path(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(content), content.size());
        file.close();
        // Set by chmod because the umask cuts the mode of a newly created file: under 022, a
        // wished 0666 would come out as 0644.
        ASSERT_EQ(chmod(Path(name).constData(), mode), 0);
    }
    // A file that cannot be opened gives a text of its own, so it is not mistaken for an empty
    // one.
    QByteArray Content(const char* name = "file") const
    {
        QFile file(QFile::decodeName(Path(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Follows links, as stat does; a test that asks about a link itself has to call lstat.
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
            // unlink refuses a folder, which rmdir then takes if it is empty. A folder with files
            // in it would stay.
            if (::unlink(path.constData()) != 0)
                ::rmdir(path.constData());
        }
    }
    QStringList Entries() const
    {
        // Hidden shows names that start with a dot, and System shows FIFOs and dangling links, so
        // a leftover temporary cannot go unseen. The list comes sorted by name, so two of them can
        // be compared as they are.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                          QDir::NoDotAndDotDot);
    }

    // Removes the folder when destroyed. Forked children therefore leave by _exit or a signal,
    // which run no destructors; otherwise they would delete the folder under the parent.
    QTemporaryDir dir;
};

TEST_F(AtomicFileTest, ANewFileIsLinkedIntoPlaceWithTheUsualPermissions)
{
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
        SetUnnamedTemporariesForTesting(unnamed);
        ::unlink(Path().constData());
        // Fixed for the write so that the expected mode does not depend on who runs the test: 0666
        // without 022 is 0644. It is put back before the first ASSERT can return.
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
        // A temporary exists beside the old file until it takes its name, so both inodes are in
        // use at once and their numbers must differ.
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
        // Changes the stored file before the write. An ASSERT in it leaves the lambda alone, and
        // the case goes on.
        std::function<void()> setUp;
        // Giving a file to another owner takes root. The read-only case is run for root as well
        // and has to be refused there too, although the system itself would let root write to a
        // 0444 file.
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
        // An earlier case may have left a folder or a FIFO under the name: Store could not open
        // the first, and would wait for a reader on the second.
        Clear();
        Store("old content", 0664);
        c.setUp();
        // Taken after setUp, so the comparison is with what the user set, not with what Store
        // made.
        const struct stat before = Stat();
        const QStringList entries = Entries();
        const Outcome outcome = Write(Path(), "new");
        const struct stat after = Stat();
        EXPECT_EQ(Entries(), entries) << "no file of ours is left, none is lost";
        // Holds for both outcomes: a refused write leaves the file alone, and an accepted one has
        // to go into the same inode.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(tv::FileMode(after.st_mode), tv::FileMode(before.st_mode));
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        if (c.written) {
            ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
            EXPECT_EQ(outcome.way, AtomicFile::Way::InPlace);
            // Without the cut, "new" over "old content" would read "new content".
            EXPECT_EQ(Content(), "new") << "rewritten, and cut to its new length";
        } else {
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(outcome.error, c.reason);
            // Opening a FIFO to read would wait for a writer, and a folder has no content to
            // compare.
            if (S_ISREG(before.st_mode)) {
                EXPECT_EQ(Content(), "old content");
            }
        }
    }
}

// The mode 0666 lets nobody write the file, while the root-owned 0755 folder lets nobody create or
// rename a name in it.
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
    // Negative means the switch of user did not work; 0 means the lambda returned true.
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
// Stands in for write(2) and uses up `room` over successive calls. With 1000 left, a call for 4096
// bytes writes 1000 and returns 1000, a short write; the next call fails with ENOSPC.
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
        // All below the 300000 bytes to write: 0 fails at the first byte, the others after a part
        // has gone to disk.
        for (const std::size_t full : {std::size_t{0}, std::size_t{1000}, std::size_t{200000}}) {
            SCOPED_TRACE(std::string(c.name) + ", room for " + std::to_string(full));
            ::unlink(Path("link").constData());
            Store("old content");
            if (c.hardLinked) {
                // The link of the round before has been unlinked above, or this call would fail
                // with EEXIST.
                ASSERT_EQ(::link(Path().constData(), Path("link").constData()), 0);
            }
            const QStringList entries = Entries();
            SetUnnamedTemporariesForTesting(c.unnamed);
            // Set anew each round, because WriteUntilFull counts it down.
            room = full;
            SetWriteFunctionForTesting(&WriteUntilFull);
            AtomicFile file(Path());
            ASSERT_TRUE(file.Open()) << file.Error().toStdString();
            EXPECT_EQ(file.HowWritten(), c.way);
            // The result is left unchecked, since the error may show here or only when the buffer
            // is flushed; Commit has to report it in both cases.
            file.Device()->write(content);
            EXPECT_FALSE(file.Commit());
            EXPECT_EQ(file.Error(), "No space left on device");
            SetWriteFunctionForTesting(nullptr);
            EXPECT_EQ(Content(), "old content");
            // `file` is still alive here, so the failed Commit itself must have removed the
            // temporary, not the destructor.
            EXPECT_EQ(Entries(), entries);
        }
    }
}

// A child writes half a file, says so, and waits to be ended by `signal`.
void KillMidWrite(const QByteArray& path, int signalNumber)
{
    // The pipe makes the order certain: the parent sends the signal only after the child's byte
    // has said that its data is written.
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
        // pause returns when a handler has returned, so the loop keeps the child from ever
        // reaching the destructor or a Commit.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent has closed its own write end, so if the child exits early the read gives 0
    // instead of waiting forever.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child could not start its write";
    ::close(ready[0]);
    ASSERT_EQ(::kill(child, signalNumber), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A handler that tidied up and then called exit would fail here: the parent must see a death
    // by signal.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signalNumber) << "ended by its own signal, as without us";
}

// SIGKILL is paired with the unnamed temporary alone. No handler can run on it, and a file without
// a name is freed by the kernel when its last descriptor closes, while a named one would stay.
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
        // The same again for a name that does not exist yet, which must not appear half written.
        KillMidWrite(Path("new"), c.signalNumber);
        EXPECT_EQ(Entries(), QStringList{"file"});
    }
}

// Runs `body` in a child process and gives how it ended: its exit status,
// or 128 + the signal that ended it.
int EndOfChild(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    // _exit keeps the child from going on with the remaining tests and from running the fixture's
    // destructor.
    if (child == 0)
        _exit(body());
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    // SIGTERM is 15, so a child it ended gives 143. The steps below are under 128 and cannot be
    // confused with a signal.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// A child's steps, so a failing one is named by its exit status.
enum Step {
    kDone = 0,
    kSetUpFailed = 10,
    kOpenFailed,
    kCommitted,
    kWrongReason,
    kOldFileChanged,
    kCannotMount = 77
};

TEST_F(AtomicFileTest, AFullDiskOrAFileSizeLimitLeavesAFileRewrittenInPlaceWhole)
{
    const QByteArray old(5000, 'o');
    const QByteArray content(200000, 'n');
    const struct {
        const char* name;
        bool tmpfs;     // a small file system of its own; else a file size limit
        bool unnamed;   // else no temporary anywhere: the bytes wait in memory
        bool fallocate; // else the room is made by hand
        const char* reason;
    } cases[] = {
        {"size limit, no temporary", false, false, true, "File too large"},
        {"size limit, unnamed temporary", false, true, true, "File too large"},
        {"full disk, no temporary", true, false, true, "No space left on device"},
        {"full disk, no temporary, no fallocate", true, false, false, "No space left on device"},
        {"full disk, unnamed temporary on it", true, true, true, "No space left on device"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray folder = Path("case") + QByteArray::number(++index);
        // Mounts, limits and ignored signals belong to the process, so a child takes them with it
        // when it ends.
        const int end = EndOfChild([&]() -> int {
            if (c.tmpfs) {
                // A mount of our own; an ordinary user needs a user namespace for it.
                const uid_t uid = ::geteuid();
                // Both ids are read before unshare: in a new user namespace without maps they
                // would read as the overflow id.
                const gid_t gid = ::getegid();
                if (::unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0)
                    return kCannotMount;
                if (uid != 0) {
                    QFile setgroups("/proc/self/setgroups"), uids("/proc/self/uid_map"),
                        gids("/proc/self/gid_map");
                    if (!setgroups.open(QIODevice::WriteOnly) || setgroups.write("deny") != 4
                        || !uids.open(QIODevice::WriteOnly)
                        || uids.write(QByteArray::number(uid) + ' ' + QByteArray::number(uid)
                                      + " 1")
                               < 0
                        || !gids.open(QIODevice::WriteOnly)
                        || gids.write(QByteArray::number(gid) + ' ' + QByteArray::number(gid)
                                      + " 1")
                               < 0)
                        return kCannotMount;
                }
                // Where the root mount is shared, a mount made here would spread to the system's
                // own namespace; private keeps it in this child.
                if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                    || ::mkdir(folder.constData(), 0755) != 0
                    || ::mount("tessaview-test", folder.constData(), "tmpfs", 0, "size=256k") != 0)
                    return kCannotMount;
            } else {
                if (::mkdir(folder.constData(), 0755) != 0)
                    return kSetUpFailed;
                ::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
                // Between the two sizes: the old 5000 bytes can be stored, the new 200000 cannot.
                const rlimit limit{100000, 100000};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    return kSetUpFailed;
            }
            const QByteArray path = folder + "/file";
            QFile file(QFile::decodeName(path));
            // The second link makes AtomicFile rewrite this file in place, the way under test.
            if (!file.open(QIODevice::WriteOnly) || file.write(old) != old.size() || !file.flush()
                || ::link(path.constData(), (folder + "/link").constData()) != 0)
                return kSetUpFailed;
            file.close();
            if (c.tmpfs) {
                // Fill the disk, then free a little: less room than the new file needs.
                QFile filler(QFile::decodeName(folder + "/filler"));
                if (!filler.open(QIODevice::WriteOnly))
                    return kSetUpFailed;
                const QByteArray block(4096, 'f');
                // Flushed block by block, since a full disk would otherwise stay hidden in QFile's
                // buffer.
                while (filler.write(block) == block.size() && filler.flush()) {
                }
                filler.close();
                // Frees at most 32768 bytes, far short of the 200000 to be written; the lower
                // bound of 0 covers a filler smaller than that.
                if (!filler.resize(std::max<qint64>(filler.size() - 32768, 0)))
                    return kSetUpFailed;
            }
            SetUnnamedTemporariesForTesting(c.unnamed);
            SetFallocateForTesting(c.fallocate);
            AtomicFile writer(path);
            if (!writer.Open())
                return kOpenFailed;
            writer.Device()->write(content);
            if (writer.Commit())
                return kCommitted;
            if (writer.Error() != c.reason)
                return kWrongReason;
            QFile written(QFile::decodeName(path));
            // Read back through a fresh QFile and compared whole, so a changed length counts as
            // well as a changed byte.
            if (!written.open(QIODevice::ReadOnly) || written.readAll() != old)
                return kOldFileChanged;
            return kDone;
        });
        if (end == kCannotMount) {
            std::printf("[  SKIPPED ] %s: cannot mount a small file system here\n", c.name);
            // Goes on to the next case, where GTEST_SKIP would leave the whole test.
            continue;
        }
        EXPECT_EQ(end, kDone) << "10 set-up, 11 open, 12 committed, 13 reason, 14 old file changed";
    }
}

// Globals, because the hook takes no arguments. They are set before the fork, so the child starts
// with its case's values.
int signalToSend = 0;
bool processWide = true; // else to the writing thread alone

void SendSignalOnce()
{
    // The hook runs in the children alone, so the parent's count stays 0 and each forked child
    // sends its signal once, however often the hook is called.
    static int sent = 0;
    if (sent++ == 0) {
        // A signal to the process may go to whichever thread does not block it; raise reaches the
        // calling thread alone.
        if (processWide)
            ::kill(::getpid(), signalToSend);
        else
            ::raise(signalToSend);
    }
}

TEST_F(AtomicFileTest, ASignalDuringTheCopyOverAFileRewrittenInPlaceWaitsUntilTheFileIsWhole)
{
    // The old file is a megabyte longer than the new, so a copy that ends without the cut leaves a
    // tail of 'o'.
    const QByteArray old(4 << 20, 'o');
    const QByteArray content(3 << 20, 'n'); // copied a megabyte at a time
    const struct {
        const char* name;
        int signalNumber;
        bool processWide;
        bool unnamed;
        bool ignored; // by the program, as under nohup
    } cases[] = {
        {"SIGTERM to the program", SIGTERM, true, true, false},
        {"SIGINT to the program", SIGINT, true, true, false},
        {"SIGHUP to the program", SIGHUP, true, true, false},
        {"SIGQUIT to the program", SIGQUIT, true, true, false},
        {"SIGUSR1 to the program", SIGUSR1, true, true, false},
        {"SIGTERM to the writing thread", SIGTERM, false, true, false},
        {"SIGTERM, the bytes in memory", SIGTERM, true, false, false},
        {"SIGHUP ignored", SIGHUP, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(Path("link").constData());
        Store(old);
        ASSERT_EQ(::link(Path().constData(), Path("link").constData()), 0); // so rewritten in place
        signalToSend = c.signalNumber;
        processWide = c.processWide;
        const int end = EndOfChild([&]() -> int {
            // SIGQUIT dumps core by default; the limit of 0 keeps a core file from being written.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            if (c.ignored)
                ::signal(c.signalNumber, SIG_IGN);
            // Another thread that does not block the signal, as the window's threads do.
            std::thread([] {
                for (;;)
                    ::pause();
            }).detach();
            SetUnnamedTemporariesForTesting(c.unnamed);
            SetCopyHookForTesting(&SendSignalOnce);
            AtomicFile file(Path());
            // Any other way would not copy over the old file, and the case would prove nothing.
            if (!file.Open() || file.HowWritten() != AtomicFile::Way::InPlace)
                return kOpenFailed;
            file.Device()->write(content);
            return file.Commit() ? kDone : kCommitted;
        });
        // An ignored signal must stay ignored: the child then returns from Commit and exits with
        // 0. SIGINT, being 2, gives 130.
        EXPECT_EQ(end, c.ignored ? 0 : 128 + c.signalNumber)
            << "ended by the signal, once the copy was done";
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print megabytes on a failure.
        EXPECT_TRUE(Content() == content) << "the file holds all of the new bytes and nothing else";
        EXPECT_EQ(Stat().st_nlink, 2u);
    }
}

TEST_F(AtomicFileTest, LinksAreResolvedAsTheSystemFollowsThem)
{
    ASSERT_EQ(::mkdir(Path("sub").constData(), 0755), 0);
    Store("x", 0644, "sub/target");
    ASSERT_EQ(::symlink("sub/target", Path("relative").constData()), 0);
    ASSERT_EQ(::symlink((Folder() + "/sub").constData(), Path("absolute").constData()), 0);
    ASSERT_EQ(::symlink("../relative", Path("sub/up").constData()), 0);
    // sub/chain leads to sub/up, that to ../relative seen from sub, and that to sub/target.
    ASSERT_EQ(::symlink("up", Path("sub/chain").constData()), 0);
    ASSERT_EQ(::symlink("loop", Path("loop").constData()), 0);
    ASSERT_EQ(::symlink("missing", Path("dangling").constData()), 0);
    const struct {
        const char* name;
        QByteArray path;
        // An errno value, 0 when the path was resolved. A missing last part is no error, as a new
        // file may be written through a dangling link.
        int error;
        QByteArray resolved;
    } cases[] = {
        {"no link: the path as it is", Path("sub/./target"), 0, Path("sub/./target")},
        {"a relative link", Path("relative"), 0, Path("sub/target")},
        {"an absolute link on the way", Path("absolute/target"), 0, Path("sub/target")},
        {"links in a chain, with ..", Path("sub/chain"), 0, Path("sub/target")},
        {"a link to a file not there yet", Path("dangling"), 0, Path("missing")},
        {"a link to itself", Path("loop"), ELOOP, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray resolved;
        EXPECT_EQ(ResolveLinks(c.path, resolved), c.error);
        // What `resolved` holds after an error is left open.
        if (c.error == 0) {
            EXPECT_EQ(resolved, c.resolved);
        }
    }
    // Relative to the current folder, as given.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QByteArray resolved;
    EXPECT_EQ(ResolveLinks("sub/chain", resolved), 0);
    EXPECT_EQ(resolved, "sub/target");
    // `absolute` leads to the folder sub, so .. gives the folder above it, and `relative` there
    // leads to sub/target. The result is a full path because the link's target is one.
    EXPECT_EQ(ResolveLinks("absolute/../relative", resolved), 0);
    EXPECT_EQ(resolved, Path("sub/target")) << ".. after a link goes up from where the link leads";
    // The current folder belongs to the process. The checks since the change are EXPECTs, which do
    // not return, so this line is reached even when they fail.
    QDir::setCurrent(before);
}

// The cases follow the rule Linux has for protected symlinks: in a folder that is both sticky and
// writable by all, a link is followed if it belongs to the one who follows it or to the folder's
// owner.
TEST_F(AtomicFileTest, ALinkInASharedFolderIsFollowedOnlyWhenItsOwnerMayBeTrusted)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make links of other users";
    // Neither root nor nobody. chown takes bare numbers, so no such account has to exist.
    constexpr uid_t kStranger = 12345;
    // The writer is nobody; its own file sits in a folder of its own.
    ASSERT_EQ(::mkdir(Path("home").constData(), 0755), 0);
    ASSERT_EQ(::chown(Path("home").constData(), kNobody, kNobody), 0);
    const struct {
        const char* name;
        mode_t folderMode;
        uid_t linkOwner;
        bool linkToFolder; // the link stands for the folder on the way
        bool followed;
    } cases[] = {
        {"a stranger's link in a sticky shared folder", 01777, kStranger, false, false},
        {"a stranger's link to a folder, on the way", 01777, kStranger, true, false},
        {"one's own link there", 01777, kNobody, false, true},
        {"the folder owner's link there", 01777, 0, false, true},
        {"a stranger's link in a shared folder without the sticky bit", 0777, kStranger, false,
         true},
        {"a stranger's link in a sticky folder not all may write", 01755, kStranger, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(Path("shared/link").constData());
        ::rmdir(Path("shared").constData());
        ASSERT_EQ(::mkdir(Path("shared").constData(), c.folderMode), 0);
        // Under a umask of 022, mkdir alone would turn 01777 into 01755, which is a different case
        // of this table.
        ASSERT_EQ(::chmod(Path("shared").constData(), c.folderMode), 0); // past the umask
        Store("old", 0644, "home/file");
        ASSERT_EQ(::chown(Path("home/file").constData(), kNobody, kNobody), 0);
        const QByteArray target = c.linkToFolder ? Path("home") : Path("home/file");
        ASSERT_EQ(::symlink(target.constData(), Path("shared/link").constData()), 0);
        // chown would follow the link and change the owner of its target.
        ASSERT_EQ(::lchown(Path("shared/link").constData(), c.linkOwner, c.linkOwner), 0);
        const QByteArray written = c.linkToFolder ? Path("shared/link/file") : Path("shared/link");
        const int status = test::ExitStatusAsNobody([&] {
            const Outcome outcome = Write(written, "new");
            // A refusal counts only with this reason, so a write that failed for another cause
            // does not pass.
            return c.followed ? outcome.ok : !outcome.ok && outcome.error == "Permission denied";
        });
        if (status < 0)
            GTEST_SKIP() << "cannot run as an unprivileged user";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(Content("home/file"), c.followed ? "new" : "old");
        // lstat, because the fixture's Stat would follow the link and describe its target.
        struct stat link {};
        ASSERT_EQ(::lstat(Path("shared/link").constData(), &link), 0);
        EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link stays";
    }
}

} // namespace
} // namespace tv

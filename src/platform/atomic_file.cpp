#include "platform/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QIODevice>
#include <QList>

namespace tv {

namespace {

WriteFunction writeFunction = &::write;
std::atomic<bool> unnamedAllowed{true};
std::atomic<bool> fallocateAllowed{true};
void (*copyHook)() = nullptr;

int Fallocate(int fd, int mode, off_t offset, off_t length)
{
    if (!fallocateAllowed.load())
        return errno = EOPNOTSUPP, -1;
    return ::fallocate(fd, mode, offset, length);
}

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray(".");
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

QString ReasonOf(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// Writes all of it, going on after a signal; false with errno set.
bool PutAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t done = writeFunction(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return false;
        if (done == 0) {
            errno = EIO;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

// The group a file made in `folder` gets.
gid_t NewFileGroup(const QByteArray& folder)
{
    struct stat info {};
    if (::stat(folder.constData(), &info) == 0 && (info.st_mode & S_ISGID))
        return info.st_gid;
    return ::getegid();
}

bool HasAccessList(const QByteArray& path)
{
    return ::getxattr(path.constData(), "system.posix_acl_access", nullptr, 0) >= 0;
}

// Errors that say the folder takes no new file, where an existing one may
// still be rewritten.
bool FolderRefuses(int errorNumber)
{
    return errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS ||
           errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EMLINK;
}

// Errors of a file system, or of a kernel, without unnamed files.
bool NoUnnamedFiles(int errorNumber)
{
    return errorNumber == EOPNOTSUPP || errorNumber == EISDIR || errorNumber == EINVAL;
}

int OpenUnnamed(const QByteArray& folder, int access)
{
    if (!unnamedAllowed.load())
        return errno = EOPNOTSUPP, -1;
    // Made with the usual permissions (the umask applies); an existing
    // file's are put on it afterwards.
    const int fd = ::open(folder.constData(), O_TMPFILE | access | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    // It can be linked into place only through /proc.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    struct stat info {};
    if (::stat(link, &info) != 0) {
        ::close(fd);
        return errno = EOPNOTSUPP, -1;
    }
    return fd;
}

// ---- Named temporaries removed on a signal ----------------------------------

// A fixed table, so the handler needs no allocation and no lock.
constexpr int kSlots = 16;
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<bool> ready{false};
    char path[PATH_MAX];
};
Slot registry[kSlots];
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void RemoveTemporariesAndEnd(int signalNumber)
{
    for (Slot& slot : registry) {
        if (slot.ready.load())
            ::unlink(slot.path);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signalNumber, &fallback, nullptr);
    ::raise(signalNumber);   // delivered, by default, once this returns
}

void InstallHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signalNumber : kSignals) {
            struct sigaction now {};
            // A signal ignored (nohup) or handled by someone else stays so.
            if (::sigaction(signalNumber, nullptr, &now) != 0 || now.sa_handler != SIG_DFL ||
                (now.sa_flags & SA_SIGINFO))
                continue;
            struct sigaction ours {};
            ours.sa_handler = &RemoveTemporariesAndEnd;
            sigemptyset(&ours.sa_mask);
            for (const int other : kSignals)
                sigaddset(&ours.sa_mask, other);
            ::sigaction(signalNumber, &ours, nullptr);
        }
    });
}

void Register(const QByteArray& path)
{
    if (path.size() >= PATH_MAX)
        return;
    InstallHandlers();
    for (Slot& slot : registry) {
        bool expected = false;
        if (slot.taken.compare_exchange_strong(expected, true)) {
            std::memcpy(slot.path, path.constData(), static_cast<std::size_t>(path.size()) + 1);
            slot.ready.store(true);
            return;
        }
    }
}

void Unregister(const QByteArray& path)
{
    for (Slot& slot : registry) {
        if (slot.ready.load() && path == slot.path) {
            slot.ready.store(false);
            slot.taken.store(false);
            return;
        }
    }
}

// ---- Signals held off while a file is rewritten in place -------------------

// The signals a program may catch whose default is to end it: one of them in
// the middle of a copy over the old file would leave it half old, half new.
// Faults (SIGSEGV, SIGBUS, SIGABRT, ...) are not held: they come from the
// program itself.
constexpr int kMaxSignal = 64;
std::vector<int> EndingSignals()
{
    std::vector<int> list{SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE,  SIGALRM,
                          SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT};
    for (int n = SIGRTMIN; n <= SIGRTMAX && n <= kMaxSignal; ++n)
        list.push_back(n);
    return list;
}

std::mutex holdMutex;
int holdDepth = 0; // the copies under way, under holdMutex
struct sigaction savedActions[kMaxSignal + 1];
bool actionSaved[kMaxSignal + 1];
std::atomic<std::uint64_t> signalsCome{0}; // bit n - 1: signal n came while held
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

extern "C" void NoteHeldSignal(int signalNumber)
{
    signalsCome.fetch_or(std::uint64_t{1} << (signalNumber - 1));
}

// While one lives, those signals wait: blocked on this thread, and noted by
// a handler of ours where they would reach another thread and end the
// program (a signal ignored or handled by the program itself is left so).
// The last one to end puts everything back and sends each signal that came
// to its own thread, which gets it as soon as it is unblocked.
class SignalsHeld {
public:
    SignalsHeld() : signals_(EndingSignals())
    {
        sigset_t set;
        sigemptyset(&set);
        for (const int n : signals_)
            sigaddset(&set, n);
        ::pthread_sigmask(SIG_BLOCK, &set, &mask_);
        const std::lock_guard lock(holdMutex);
        if (holdDepth++ > 0)
            return;
        for (const int n : signals_) {
            actionSaved[n] = false;
            struct sigaction now {};
            if (::sigaction(n, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO)
                || (now.sa_handler != SIG_DFL && now.sa_handler != &RemoveTemporariesAndEnd))
                continue;
            struct sigaction note {};
            note.sa_handler = &NoteHeldSignal;
            sigemptyset(&note.sa_mask);
            note.sa_flags = SA_RESTART;
            actionSaved[n] = ::sigaction(n, &note, &savedActions[n]) == 0;
        }
    }
    ~SignalsHeld()
    {
        {
            const std::lock_guard lock(holdMutex);
            if (--holdDepth == 0) {
                for (const int n : signals_) {
                    if (actionSaved[n])
                        ::sigaction(n, &savedActions[n], nullptr);
                }
                const std::uint64_t come = signalsCome.exchange(0);
                for (int n = 1; n <= kMaxSignal; ++n) {
                    if (come & (std::uint64_t{1} << (n - 1)))
                        ::raise(n);
                }
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    std::vector<int> signals_;
    sigset_t mask_;
};

// ".name.XXXXXX" beside the file, or ".tessaview.XXXXXX" when the name is
// too long for that.
QByteArray TemporaryPattern(const QByteArray& path)
{
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    return FolderOf(path) + "/." + (name.size() + 8 <= NAME_MAX ? name : QByteArray("tessaview")) +
           ".XXXXXX";
}

QByteArray RandomName(QByteArray pattern)
{
    static std::mutex mutex;
    static std::minstd_rand generator{std::random_device{}()};
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::lock_guard lock(mutex);
    for (qsizetype i = pattern.size() - 6; i < pattern.size(); ++i)
        pattern[i] = kLetters[generator() % (sizeof kLetters - 1)];
    return pattern;
}

} // namespace

// ---- Links -------------------------------------------------------------------

namespace {

QByteArray Joined(const QByteArray& folder, const QByteArray& name)
{
    if (folder.isEmpty())
        return name;
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The system's rule for a link in a folder anyone may write to and whose
// sticky bit keeps each user's entries their own, such as /tmp.
bool MayFollow(const QByteArray& folder, const struct stat& link)
{
    struct stat info {};
    if (::stat(folder.isEmpty() ? "." : folder.constData(), &info) != 0)
        return true; // then the system says what is wrong
    const bool shared = (info.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || link.st_uid == info.st_uid || link.st_uid == ::geteuid();
}

} // namespace

int ResolveLinks(const QByteArray& path, QByteArray& resolved)
{
    // `done` holds no link, so ".." after it is its folder.
    QByteArray done = path.startsWith('/') ? QByteArray("/") : QByteArray();
    QList<QByteArray> rest = path.split('/');
    bool followed = false;
    int links = 0;
    while (!rest.isEmpty()) {
        const QByteArray part = rest.takeFirst();
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (done.isEmpty() || done == ".." || done.endsWith("/..")) {
                done = Joined(done, part);
            } else if (done != "/") {
                const qsizetype slash = done.lastIndexOf('/');
                done = slash < 0 ? QByteArray() : slash == 0 ? QByteArray("/") : done.left(slash);
            }
            continue;
        }
        const QByteArray next = Joined(done, part);
        struct stat info {};
        if (::lstat(next.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            done = next; // what is missing or not a folder, the system says when it is used
            continue;
        }
        if (++links > 40)
            return ELOOP;
        if (!MayFollow(done, info))
            return EACCES;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length =
            ::readlink(next.constData(), target.data(), static_cast<std::size_t>(target.size()));
        if (length < 0)
            return errno;
        if (length >= target.size())
            return ENAMETOOLONG;
        target.truncate(length);
        if (target.startsWith('/'))
            done = "/";
        rest = target.split('/') + rest;
        followed = true;
    }
    if (followed)
        resolved = done.isEmpty() ? QByteArray(".") : done;
    else
        resolved = path;
    return 0;
}

// ---- The device the bytes are written to ------------------------------------

// Our own, so the system's reason for a failed write is kept, and so a
// write error is seen where it happens.
class DescriptorDevice : public QIODevice {
public:
    explicit DescriptorDevice(int fd) : fd_(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

    bool isSequential() const override { return true; }

    bool Flush()
    {
        if (error_ != 0)
            return false;
        if (!buffer_.empty() && !Put(buffer_.data(), buffer_.size()))
            return false;
        buffer_.clear();
        return true;
    }
    // Writes `size` bytes at `offset`, whatever was written before; the
    // bytes that follow go on from there.
    bool PutAt(qint64 offset, const char* data, std::size_t size)
    {
        if (!Flush())
            return false;
        if (offset != position_ && ::lseek(fd_, offset, SEEK_SET) != offset) {
            error_ = errno;
            setErrorString(ReasonOf(error_));
            return false;
        }
        position_ = offset;
        return Put(data, size);
    }
    int ErrorNumber() const { return error_; }
    // The file's length so far.
    qint64 Written() const { return std::max(end_, position_ + static_cast<qint64>(buffer_.size())); }

protected:
    qint64 readData(char*, qint64) override { return -1; }

    // After a failed write the bytes that follow are taken and dropped: an
    // encoder told of the failure would give a reason of its own (libpng
    // prints "libpng error: Write Error" and stops); the true one is kept
    // for Commit.
    qint64 writeData(const char* data, qint64 size) override
    {
        if (error_ != 0)
            return size;
        const auto bytes = static_cast<std::size_t>(size);
        if (buffer_.size() + bytes <= kBufferBytes) {
            buffer_.insert(buffer_.end(), data, data + bytes);
            return size;
        }
        if (!Flush())
            return size;
        if (bytes >= kBufferBytes) {
            Put(data, bytes);
        } else {
            buffer_.assign(data, data + bytes);
        }
        return size;
    }

private:
    static constexpr std::size_t kBufferBytes = std::size_t{64} << 10;

    bool Put(const char* data, std::size_t size)
    {
        if (!PutAll(fd_, data, size)) {
            error_ = errno;
            setErrorString(ReasonOf(error_));
            return false;
        }
        position_ += static_cast<qint64>(size);
        end_ = std::max(end_, position_);
        return true;
    }

    int fd_;
    int error_ = 0;
    qint64 position_ = 0;   // where the descriptor stands
    qint64 end_ = 0;
    std::vector<char> buffer_;
};

// ---- The file ---------------------------------------------------------------

AtomicFile::AtomicFile(QByteArray path) : path_(std::move(path)) {}

AtomicFile::~AtomicFile()
{
    Cancel();
}

void AtomicFile::Fail(int errorNumber)
{
    error_ = ReasonOf(errorNumber);
}

int AtomicFile::OpenTemporary(const QByteArray& folder, std::optional<mode_t> mode)
{
    const int unnamed = OpenUnnamed(folder, O_WRONLY);
    if (unnamed >= 0) {
        descriptor_ = unnamed;
        way_ = Way::Unnamed;
    } else if (const int failure = errno; !NoUnnamedFiles(failure)) {
        Fail(failure);
        return failure;
    } else {
        const QByteArray pattern = TemporaryPattern(path_);
        for (int attempt = 0; attempt < 100 && descriptor_ < 0; ++attempt) {
            // Registered before it exists, so a signal on any thread finds it.
            const QByteArray name = RandomName(pattern);
            Register(name);
            descriptor_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (descriptor_ >= 0) {
                temporary_ = name;
                continue;
            }
            const int failure = errno;
            Unregister(name);
            errno = failure;
            if (failure != EEXIST)
                break;
        }
        if (descriptor_ < 0) {
            const int failure = errno;
            Fail(failure);
            return failure;
        }
        way_ = Way::Named;
    }
    // An existing file keeps its permissions.
    if (mode)
        ::fchmod(descriptor_, *mode);
    return 0;
}

bool AtomicFile::OpenInPlace()
{
    // No link is followed here: the path was resolved when opened.
    target_ = ::open(path_.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (target_ < 0) {
        Fail(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(target_, &info) != 0 || !S_ISREG(info.st_mode)) {
        error_ = QStringLiteral("Not a regular file");
        Close();
        return false;
    }
    way_ = Way::InPlace;
    // The bytes are gathered in an unnamed file first, here or in the
    // temporary folder, or else in memory, so the old file is only written
    // once they are all there and there is room for them.
    descriptor_ = OpenUnnamed(FolderOf(path_), O_RDWR);
    if (descriptor_ < 0) {
        const QByteArray temporaryFolder = qEnvironmentVariableIsEmpty("TMPDIR")
                                               ? QByteArray("/tmp")
                                               : qgetenv("TMPDIR");
        descriptor_ = OpenUnnamed(temporaryFolder, O_RDWR);
    }
    if (descriptor_ < 0)
        descriptor_ = ::memfd_create("tessaview", MFD_CLOEXEC);
    if (descriptor_ < 0) {
        Fail(errno);
        Close();
        return false;
    }
    return true;
}

bool AtomicFile::Open()
{
    Cancel();
    error_.clear();
    if (path_.isEmpty() || path_.endsWith('/')) {
        Fail(path_.isEmpty() ? ENOENT : EISDIR);
        return false;
    }
    // A link is followed: the file it names is replaced, the link stays.
    // Not one another user left in a shared folder.
    if (const int refused = ResolveLinks(path_, path_); refused != 0) {
        Fail(refused);
        return false;
    }
    struct stat existing {};
    const QByteArray folder = FolderOf(path_);
    // Anything else that stops us is said by the system when the file is made.
    const bool exists = ::stat(path_.constData(), &existing) == 0;
    bool inPlace = false;
    std::optional<mode_t> mode;
    if (exists) {
        if (S_ISDIR(existing.st_mode)) {
            Fail(EISDIR);
            return false;
        }
        if (!S_ISREG(existing.st_mode)) {
            error_ = QStringLiteral("Not a regular file");
            return false;
        }
        // A file its user made read-only stays as it is, also for root.
        if (::faccessat(AT_FDCWD, path_.constData(), W_OK, AT_EACCESS) != 0) {
            Fail(errno);
            return false;
        }
        if (::geteuid() == 0 && (existing.st_mode & 0222) == 0) {
            Fail(EACCES);
            return false;
        }
        mode = existing.st_mode & 07777;
        // A new file in its place would be ours, alone, with plain permissions.
        inPlace = existing.st_nlink > 1 || existing.st_uid != ::geteuid() ||
                  existing.st_gid != NewFileGroup(folder) || HasAccessList(path_);
    }
    if (!inPlace) {
        const int failure = OpenTemporary(folder, mode);
        if (failure != 0 && (!exists || !FolderRefuses(failure)))
            return false;
        inPlace = failure != 0;
    }
    if (inPlace && !OpenInPlace())
        return false;
    error_.clear();
    device_ = std::make_unique<DescriptorDevice>(descriptor_);
    return true;
}

QIODevice* AtomicFile::Device()
{
    return device_.get();
}

bool AtomicFile::WriteAt(qint64 offset, const char* data, std::size_t bytes)
{
    return device_ && device_->PutAt(offset, data, bytes);
}

QString AtomicFile::WriteError() const
{
    return device_ && device_->ErrorNumber() != 0 ? ReasonOf(device_->ErrorNumber()) : QString();
}

bool AtomicFile::Reserve(qint64 bytes)
{
    if (descriptor_ < 0 || bytes <= 0)
        return descriptor_ >= 0;
    if (Fallocate(descriptor_, FALLOC_FL_KEEP_SIZE, 0, bytes) == 0 || errno == EOPNOTSUPP
        || errno == ENOSYS || errno == EINTR)
        return true;
    Fail(errno);
    return false;
}

bool AtomicFile::LinkUnnamed()
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor_);
    if (::linkat(AT_FDCWD, link, AT_FDCWD, path_.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != EEXIST) {
        Fail(errno);
        return false;
    }
    // A link cannot replace a file: link it under a free name, then rename
    // that over the file.
    const QByteArray pattern = TemporaryPattern(path_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = RandomName(pattern);
        Register(name);
        if (::linkat(AT_FDCWD, link, AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) != 0) {
            const int failure = errno;
            Unregister(name);
            if (failure == EEXIST)
                continue;
            Fail(failure);
            return false;
        }
        temporary_ = name;
        if (::rename(temporary_.constData(), path_.constData()) != 0) {
            Fail(errno);
            return false;   // Close() removes the named link
        }
        Unregister(temporary_);
        temporary_.clear();
        return true;
    }
    Fail(EEXIST);
    return false;
}

namespace {

// Makes sure there is room for `size` bytes in `fd`, an existing file of
// `oldSize` bytes, before any of its bytes changes; 0 or the errno. Where the
// file system cannot reserve room, the file is grown by hand with zeros past
// its end, and cut back to its old size when they do not fit: its old bytes
// never change.
int ReserveOver(int fd, qint64 oldSize, qint64 size)
{
    if (size <= 0 || Fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    if (size <= oldSize)
        return 0;
    if (::lseek(fd, oldSize, SEEK_SET) != oldSize)
        return errno;
    const std::vector<char> zeros(std::size_t{1} << 16, '\0');
    for (qint64 at = oldSize; at < size;) {
        const auto bytes =
            static_cast<std::size_t>(std::min<qint64>(size - at, qint64(zeros.size())));
        if (!PutAll(fd, zeros.data(), bytes)) {
            const int failure = errno;
            while (::ftruncate(fd, oldSize) != 0 && errno == EINTR) {
            }
            return failure;
        }
        at += qint64(bytes);
    }
    return 0;
}

// Copies `bytes` gathered in `from` over the start of `to`.
bool CopyOver(int from, int to, qint64 bytes, int& failure)
{
    std::vector<char> buffer(std::size_t{1} << 20);
    if (::lseek(to, 0, SEEK_SET) != 0) {
        failure = errno;
        return false;
    }
    for (qint64 at = 0; at < bytes;) {
        const ssize_t got = ::pread(from, buffer.data(),
                                    static_cast<std::size_t>(std::min<qint64>(bytes - at, buffer.size())), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            failure = got < 0 ? errno : EIO;
            return false;
        }
        if (!PutAll(to, buffer.data(), static_cast<std::size_t>(got))) {
            failure = errno;
            return false;
        }
        at += got;
        if (copyHook)
            copyHook();
    }
    return true;
}

} // namespace

bool AtomicFile::Commit()
{
    if (descriptor_ < 0 || !device_)
        return false;
    bool ok = device_->Flush();
    int failure = ok ? 0 : device_->ErrorNumber();
    const qint64 size = device_->Written();
    if (ok && way_ == Way::InPlace) {
        // From here to its new end the old file is changed; a signal that
        // would end the program waits until it is done.
        const SignalsHeld held;
        struct stat old {};
        if (::fstat(target_, &old) != 0) {
            ok = false;
            failure = errno;
        }
        // Room for all of it first: a full disk then leaves the old file whole.
        if (ok && (failure = ReserveOver(target_, old.st_size, size)) != 0)
            ok = false;
        ok = ok && CopyOver(descriptor_, target_, size, failure);
        if (ok && ::ftruncate(target_, size) != 0) {
            ok = false;
            failure = errno;
        }
    } else if (ok && ::ftruncate(descriptor_, size) != 0) {
        // Drops what a reservation left past the end.
        ok = false;
        failure = errno;
    }
    if (ok && way_ == Way::Unnamed && !LinkUnnamed()) {
        Close();
        return false;
    }
    if (ok && way_ == Way::Named) {
        const int fd = descriptor_;
        descriptor_ = -1;
        if (::close(fd) != 0) {
            ok = false;
            failure = errno;
        } else if (::rename(temporary_.constData(), path_.constData()) != 0) {
            ok = false;
            failure = errno;
        } else {
            Unregister(temporary_);
            temporary_.clear();
        }
    }
    if (ok && target_ >= 0) {
        const int fd = target_;
        target_ = -1;
        if (descriptor_ == fd)
            descriptor_ = -1;
        if (::close(fd) != 0) {
            ok = false;
            failure = errno;
        }
    }
    Close();
    if (!ok)
        Fail(failure);
    return ok;
}

void AtomicFile::Close()
{
    device_.reset();
    if (descriptor_ >= 0 && descriptor_ != target_)
        ::close(descriptor_);
    if (target_ >= 0)
        ::close(target_);
    descriptor_ = -1;
    target_ = -1;
    if (!temporary_.isEmpty()) {
        ::unlink(temporary_.constData());
        Unregister(temporary_);
        temporary_.clear();
    }
}

void AtomicFile::Cancel()
{
    Close();
}

void SetWriteFunctionForTesting(WriteFunction write)
{
    writeFunction = write ? write : &::write;
}

void SetUnnamedTemporariesForTesting(bool allowed)
{
    unnamedAllowed.store(allowed);
}

void SetFallocateForTesting(bool available)
{
    fallocateAllowed.store(available);
}

void SetCopyHookForTesting(void (*hook)())
{
    copyHook = hook;
}

} // namespace tv

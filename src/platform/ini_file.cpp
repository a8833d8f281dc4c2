#include "platform/ini_file.h"

#include "platform/atomic_file.h"
#include "platform/console.h"
#include "platform/file_names.h"

#include "platform/ini_text.h"
#include "platform/terminal_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ctime>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QFile>
#include <QIODevice>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv {
namespace {

// What identifies one state of the file: a change of content moves its
// modification and change times (or its inode, when replaced by a rename).
struct FileIdentity {
    int statError = 0;
    qint64 device = 0;
    qint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    qint64 changedSeconds = 0;
    qint64 changedNanoseconds = 0;
    quint32 mode = 0;

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const struct stat& info)
{
    return {0,
            static_cast<qint64>(info.st_dev),
            static_cast<qint64>(info.st_ino),
            static_cast<qint64>(info.st_size),
            static_cast<qint64>(info.st_mtim.tv_sec),
            static_cast<qint64>(info.st_mtim.tv_nsec),
            static_cast<qint64>(info.st_ctim.tv_sec),
            static_cast<qint64>(info.st_ctim.tv_nsec),
            static_cast<quint32>(info.st_mode)};
}

enum class FileState { Missing, Usable, Ignored };

struct CacheEntry {
    QString path;
    FileIdentity identity;
    FileState state = FileState::Missing;
    QByteArray why;      // the reason an ignored file is ignored
    QByteArray content;  // the bytes of a usable file
    IniText ini;         // and their parsed form
    // The file changed within the current tick of the file system's clock, so
    // a further change could keep its identity: look at its bytes again.
    bool racy = false;
};

// The coarse clock that stamps file changes, read before the file is looked at.
timespec FileClockNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

bool NotBefore(qint64 seconds, qint64 nanoseconds, const timespec& moment)
{
    return seconds > moment.tv_sec || (seconds == moment.tv_sec && nanoseconds >= moment.tv_nsec);
}

bool IsRacy(const FileIdentity& identity, const timespec& before)
{
    return NotBefore(identity.modifiedSeconds, identity.modifiedNanoseconds, before) ||
           NotBefore(identity.changedSeconds, identity.changedNanoseconds, before);
}

QByteArray KindOfNonRegular(mode_t mode)
{
    if (S_ISDIR(mode))
        return "not a regular file but a folder";
    if (S_ISFIFO(mode))
        return "not a regular file but a FIFO";
    if (S_ISCHR(mode))
        return "not a regular file but a character device";
    if (S_ISBLK(mode))
        return "not a regular file but a block device";
    if (S_ISSOCK(mode))
        return "not a regular file but a socket";
    return "not a regular file";
}

QByteArray CannotRead(int error)
{
    return QByteArray("cannot be read: ") + std::strerror(error);
}

QByteArray TooLarge()
{
    return "larger than " + QByteArray::number(kMaxIniFileSize) + " bytes";
}

// Why a file of this kind and size is ignored, or nothing when it may be read.
std::optional<QByteArray> RefusalOf(const struct stat& info)
{
    if (!S_ISREG(info.st_mode))
        return KindOfNonRegular(info.st_mode);
    if (info.st_size > kMaxIniFileSize)
        return TooLarge();
    return std::nullopt;
}

// Reads an open regular file of at most kMaxIniFileSize bytes.
std::optional<QByteArray> ReadAtMostLimit(int fd, qint64 expectedSize, QByteArray& why)
{
    QByteArray data;
    data.resize(static_cast<qsizetype>(std::min(expectedSize, kMaxIniFileSize) + 1));
    qsizetype filled = 0;
    for (;;) {
        if (filled == data.size()) {
            if (data.size() > kMaxIniFileSize) {
                why = TooLarge(); // it grew since it was measured
                return std::nullopt;
            }
            data.resize(static_cast<qsizetype>(kMaxIniFileSize + 1));
        }
        const ssize_t got =
            ::read(fd, data.data() + filled, static_cast<size_t>(data.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = CannotRead(errno);
            return std::nullopt;
        }
        if (got == 0)
            break;
        filled += got;
    }
    data.truncate(filled);
    return data;
}

// Looks at the file as it is now. A regular file is opened without blocking
// and only after it was seen to be one, and measured again once open, since
// it may have been replaced in between.
CacheEntry Examine(const QString& path, const CacheEntry* known)
{
    CacheEntry entry;
    entry.path = path;
    const timespec before = FileClockNow();
    QByteArray name = FileNameBytes(path);
    struct stat info {};
    // A link another user left in a shared folder is neither read nor written
    // through (platform/atomic_file.h).
    if (const int refused = ResolveLinks(name, name); refused != 0) {
        entry.state = FileState::Ignored;
        entry.why =
            refused == EACCES
                ? QByteArray("a symbolic link another user made in a shared folder, not followed")
                : CannotRead(refused);
        if (::lstat(name.constData(), &info) == 0)
            entry.identity = IdentityOf(info);
        return entry;
    }
    if (::stat(name.constData(), &info) != 0) {
        entry.identity.statError = errno;
        if (errno == ENOENT || errno == ENOTDIR) {
            entry.state = FileState::Missing;
        } else {
            entry.state = FileState::Ignored;
            entry.why = CannotRead(errno);
        }
        return entry;
    }
    entry.identity = IdentityOf(info);
    entry.racy = IsRacy(entry.identity, before);
    entry.state = FileState::Ignored;
    if (const auto refusal = RefusalOf(info)) {
        entry.why = *refusal;
        return entry;
    }
    const int fd =
        ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        entry.why = CannotRead(errno);
        return entry;
    }
    std::optional<QByteArray> content;
    if (::fstat(fd, &info) != 0) {
        entry.why = CannotRead(errno);
    } else if (const auto refusal = RefusalOf(info)) {
        entry.why = *refusal;
    } else {
        entry.identity = IdentityOf(info);
        entry.racy = IsRacy(entry.identity, before);
        content = ReadAtMostLimit(fd, info.st_size, entry.why);
    }
    ::close(fd);
    if (!content)
        return entry;
    entry.state = FileState::Usable;
    entry.why.clear();
    if (known && known->state == FileState::Usable && known->content == *content) {
        entry.content = known->content; // same bytes: no need to split them again
        entry.ini = known->ini;
    } else {
        entry.content = *content;
        entry.ini = ParseIniText(entry.content);
    }
    return entry;
}

void ReportIgnored(const CacheEntry& entry)
{
    // The path as a terminal can show it, a byte of a name that is not UTF-8 escaped.
    WriteConsoleBytes("tessaview: ignoring settings file \"" + TerminalBytes(entry.path) + "\": "
                      + QByteArray(entry.why.constData())
                      + "; defaults are used and the file is left as it is");
}

// The few settings files of a run (normally one), most recently used first.
class IniCache {
public:
    // The file's parsed form, read again only when the file changed.
    const CacheEntry& Load(const QString& path)
    {
        auto known = Find(path);
        if (known != entries.end() && !known->racy) {
            FileIdentity now;
            const QByteArray name = FileNameBytes(path);
            struct stat info {};
            if (::stat(name.constData(), &info) == 0)
                now = IdentityOf(info);
            else
                now.statError = errno;
            if (now == known->identity)
                return Front(known);
        }
        CacheEntry entry = Examine(path, known != entries.end() ? &*known : nullptr);
        const bool reported = known != entries.end() && known->state == FileState::Ignored &&
                              known->identity == entry.identity && known->why == entry.why;
        if (entry.state == FileState::Ignored && !reported)
            ReportIgnored(entry);
        if (known != entries.end())
            entries.erase(known);
        entries.push_front(std::move(entry));
        if (entries.size() > kEntries)
            entries.pop_back();
        return entries.front();
    }

    // After a successful write: the file holds `content`, so its parsed form
    // is known without reading it back.
    void Remember(const QString& path, const QByteArray& content)
    {
        Forget(path);
        CacheEntry entry;
        entry.path = path;
        const timespec before = FileClockNow();
        struct stat info {};
        if (::stat(FileNameBytes(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_size != content.size())
            return; // changed by someone else already: the next access reads it
        entry.identity = IdentityOf(info);
        entry.racy = IsRacy(entry.identity, before);
        entry.state = FileState::Usable;
        entry.content = content;
        entry.ini = ParseIniText(content);
        entries.push_front(std::move(entry));
        if (entries.size() > kEntries)
            entries.pop_back();
    }

    void Forget(const QString& path)
    {
        const auto known = Find(path);
        if (known != entries.end())
            entries.erase(known);
    }

private:
    static constexpr std::size_t kEntries = 8;
    std::list<CacheEntry> entries;

    std::list<CacheEntry>::iterator Find(const QString& path)
    {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->path == path)
                return it;
        }
        return entries.end();
    }

    const CacheEntry& Front(std::list<CacheEntry>::iterator it)
    {
        entries.splice(entries.begin(), entries, it);
        return entries.front();
    }
};

// The one cache of the process; settings may be read from any thread.
std::mutex cacheMutex;
IniCache& Cache()
{
    static IniCache cache;
    return cache;
}

bool HasLineBreak(const QByteArray& text)
{
    return text.contains('\n') || text.contains('\r');
}

bool IsStorableText(const QString& text)
{
    // A lone surrogate has no UTF-8 form and would not read back.
    return text.isValidUtf16() && !text.contains(QLatin1Char('\n')) &&
           !text.contains(QLatin1Char('\r'));
}

std::optional<QByteArray> StoredValue(const QString& path, const QString& section,
                                      const QString& key)
{
    const std::lock_guard lock(cacheMutex);
    const CacheEntry& entry = Cache().Load(path);
    if (entry.state != FileState::Usable)
        return std::nullopt;
    return FindIniValue(entry.ini, section.toUtf8(), key.toUtf8());
}

} // namespace

QByteArray ReadIniBytes(const QString& path, const QString& section, const QString& key,
                        const QByteArray& defaultBytes)
{
    return StoredValue(path, section, key).value_or(defaultBytes);
}

QString IniValueText(const QByteArray& stored)
{
    // Keep a leading U+FEFF: it is part of the value, not a byte order mark.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(stored);
}

QString ReadIniString(const QString& path, const QString& section, const QString& key,
                      const QString& defaultText)
{
    const std::optional<QByteArray> value = StoredValue(path, section, key);
    if (!value)
        return defaultText;
    return IniValueText(*value);
}

namespace {

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray(".");
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

// The advisory lock every writer of a settings file holds from reading it to
// replacing it, so runs sharing the file take turns: flock on the file, or
// on its folder while there is no file yet. A file replaced (or made) while
// we waited is locked afresh. Where no lock can be had the file is written
// without one, as before.
class SettingsLock {
public:
    explicit SettingsLock(const QByteArray& given)
    {
        // Never waits on the lock of a file a stranger's link leads to: that
        // file is ignored, and never written.
        QByteArray path;
        if (ResolveLinks(given, path) != 0)
            return;
        for (int attempt = 0; attempt < 100; ++attempt) {
            struct stat info {};
            if (::stat(path.constData(), &info) == 0) {
                if (!S_ISREG(info.st_mode))
                    return;   // never opened: ignored, and never written
                fd_ = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            } else if (errno == ENOENT) {
                fd_ = ::open(FolderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            }
            if (fd_ < 0)
                return;
            int locked = 0;
            while ((locked = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
            }
            struct stat held {};
            struct stat now {};
            const bool folder = ::fstat(fd_, &held) == 0 && S_ISDIR(held.st_mode);
            const bool present = ::stat(path.constData(), &now) == 0;
            if (locked != 0 || (folder ? !present
                                       : present && now.st_dev == held.st_dev && now.st_ino == held.st_ino))
                return;
            Release();
        }
    }
    ~SettingsLock() { Release(); }
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

private:
    void Release()
    {
        if (fd_ >= 0)
            ::close(fd_);   // and with it the lock
        fd_ = -1;
    }
    int fd_ = -1;
};

struct PendingWrite {
    QString path;
    QByteArray section;
    QByteArray key;
    QByteArray value;
    IniKeeps keeps;
};

// The writes of this thread's open group, or null.
thread_local std::vector<PendingWrite>* pendingWrites = nullptr;
thread_local int groupDepth = 0;

// All of `writes` (of one file, in order) in one replace of the file.
bool WriteAll(const QString& path, const std::vector<const PendingWrite*>& writes)
{
    const std::lock_guard lock(cacheMutex);
    const SettingsLock fileLock(FileNameBytes(path));
    const CacheEntry& entry = Cache().Load(path);
    if (entry.state == FileState::Ignored)
        return false; // never replace a file we could not read
    IniText ini = entry.state == FileState::Usable ? entry.ini : IniText{};

    bool changed = false;
    for (const PendingWrite* write : writes) {
        // Judged on the file as it is now, with the writes before this one.
        if (write->keeps) {
            const std::optional<QByteArray> stored = FindIniValue(ini, write->section, write->key);
            if (write->keeps(stored ? &*stored : nullptr))
                continue;
        }
        changed = SetIniValue(ini, write->section, write->key, write->value) || changed;
    }
    if (!changed)
        return true; // nothing to change: the file stays as it is, or missing
    const QByteArray content = SerializeIniText(ini);
    AtomicFile file(FileNameBytes(path));
    const bool written = file.Open() && file.Device()->write(content) == content.size() &&
                         file.Commit();
    if (written)
        Cache().Remember(path, content);
    else
        Cache().Forget(path);
    return written;
}

} // namespace

IniWriteGroup::IniWriteGroup()
{
    if (groupDepth++ == 0)
        pendingWrites = new std::vector<PendingWrite>;
}

IniWriteGroup::~IniWriteGroup()
{
    if (--groupDepth != 0)
        return;
    const std::unique_ptr<std::vector<PendingWrite>> writes(pendingWrites);
    pendingWrites = nullptr;
    // Each file once, in the order it was first written.
    std::vector<bool> done(writes->size(), false);
    for (std::size_t i = 0; i < writes->size(); ++i) {
        if (done[i])
            continue;
        std::vector<const PendingWrite*> ofFile;
        for (std::size_t j = i; j < writes->size(); ++j) {
            if (!done[j] && (*writes)[j].path == (*writes)[i].path) {
                ofFile.push_back(&(*writes)[j]);
                done[j] = true;
            }
        }
        WriteAll((*writes)[i].path, ofFile);
    }
}

bool WriteIniBytes(const QString& path, const QString& section, const QString& key,
                   const QByteArray& value)
{
    return WriteIniBytes(path, section, key, value, IniKeeps());
}

bool WriteIniBytes(const QString& path, const QString& section, const QString& key,
                   const QByteArray& value, const IniKeeps& keeps)
{
    if (!IsStorableText(section) || !IsStorableText(key) || HasLineBreak(value))
        return false;
    const QByteArray sectionName = TrimIniBlanks(section.toUtf8());
    const QByteArray keyName = TrimIniBlanks(key.toUtf8());
    // Names that would not read back as themselves are refused too.
    if (sectionName.isEmpty() || sectionName.contains(']') || keyName.isEmpty() ||
        keyName.contains('=') || keyName.startsWith(';') || keyName.startsWith('['))
        return false;
    PendingWrite write{path, sectionName, keyName, value, keeps};
    if (pendingWrites) {
        pendingWrites->push_back(std::move(write));
        return true;
    }
    return WriteAll(path, {&write});
}

bool WriteIniString(const QString& path, const QString& section, const QString& key,
                    const QString& value)
{
    return WriteIniString(path, section, key, value, IniKeeps());
}

bool WriteIniString(const QString& path, const QString& section, const QString& key,
                    const QString& value, const IniKeeps& keeps)
{
    if (!IsStorableText(value))
        return false;
    return WriteIniBytes(path, section, key, value.toUtf8(), keeps);
}

} // namespace tv

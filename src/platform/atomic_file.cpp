#include "platform/atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace tv {

namespace {

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray(".");
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

mode_t CreationMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

AtomicFile::AtomicFile(QByteArray path) : path_(std::move(path)) {}

AtomicFile::~AtomicFile()
{
    Cancel();
}

void AtomicFile::Fail(int errorNumber)
{
    error_ = QString::fromLocal8Bit(std::strerror(errorNumber));
}

bool AtomicFile::Open()
{
    if (path_.isEmpty() || path_.endsWith('/')) {
        Fail(path_.isEmpty() ? ENOENT : EISDIR);
        return false;
    }
    // A link is followed: the file it names is replaced, the link stays.
    struct stat existing {};
    if (::lstat(path_.constData(), &existing) == 0 && S_ISLNK(existing.st_mode)) {
        if (char* target = ::realpath(path_.constData(), nullptr)) {
            path_ = QByteArray(target);
            std::free(target);
        }
    }
    if (::stat(path_.constData(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        Fail(EISDIR);
        return false;
    }
    const qsizetype slash = path_.lastIndexOf('/');
    // The temporary name is the file's own with a point before and a suffix
    // after, unless that would pass the system's limit for one name.
    const QByteArray name = path_.mid(slash + 1);
    QByteArray pattern = FolderOf(path_) + "/." + (name.size() + 8 <= NAME_MAX ? name : QByteArray("tessaview"))
                       + ".XXXXXX";
    descriptor_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor_ < 0) {
        Fail(errno);
        return false;
    }
    temporary_ = pattern;
    // An existing file keeps its permissions; a new one gets the usual ones.
    const mode_t mode = ::stat(path_.constData(), &existing) == 0 && S_ISREG(existing.st_mode)
                          ? (existing.st_mode & 07777)
                          : CreationMode();
    ::fchmod(descriptor_, mode);
    device_ = std::make_unique<QFile>();
    if (!device_->open(descriptor_, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        Fail(EIO);
        Cancel();
        return false;
    }
    return true;
}

QIODevice* AtomicFile::Device()
{
    return device_.get();
}

bool AtomicFile::Commit()
{
    if (descriptor_ < 0)
        return false;
    bool ok = device_->flush() && device_->error() == QFileDevice::NoError;
    int failure = ok ? 0 : (errno ? errno : EIO);
    device_->close();
    device_.reset();
    if (::close(descriptor_) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    descriptor_ = -1;
    if (ok && ::rename(temporary_.constData(), path_.constData()) != 0) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        ::unlink(temporary_.constData());
        Fail(failure);
    }
    temporary_.clear();
    return ok;
}

void AtomicFile::Cancel()
{
    if (device_) {
        device_->close();
        device_.reset();
    }
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    if (!temporary_.isEmpty()) {
        ::unlink(temporary_.constData());
        temporary_.clear();
    }
}

} // namespace tv

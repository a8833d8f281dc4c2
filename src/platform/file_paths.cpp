#include "platform/file_paths.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArrayList>

#include "platform/file_names.h"

namespace tv {

QString CurrentFolder()
{
    // getcwd with no buffer allocates what the path needs, also beyond PATH_MAX.
    const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    return folder ? FileNameText(QByteArray(folder.get())) : QString();
}

bool EnterFolder(const QString& folder)
{
    return !folder.isEmpty() && ::chdir(FileNameString(folder).c_str()) == 0;
}

bool EnterFolderOf(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(u'/');
    if (slash < 0)
        return true;
    return EnterFolder(fileName.left(slash == 0 ? 1 : slash));
}

bool IsRegularFile(const QString& path)
{
    struct stat info {};
    return !path.isEmpty() && ::stat(FileNameString(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PathExists(const QString& path)
{
    struct stat info {};
    return !path.isEmpty() && ::stat(FileNameString(path).c_str(), &info) == 0;
}

namespace {

// A name too long for the system is too long for a message box too: its
// middle gives way to "...", visibly.
QString ShortenedForMessage(const QString& name)
{
    constexpr qsizetype kEnd = 28;
    if (name.size() <= 2 * kEnd + 3)
        return name;
    return name.left(kEnd) + QStringLiteral("...") + name.right(kEnd);
}

} // namespace

std::optional<QString> PathLimitProblem(const QString& path)
{
    const QByteArray bytes = FileNameBytes(path);
    for (const QByteArray& name : bytes.split('/')) {
        if (name.size() > kMaxNameBytes) {
            return QStringLiteral("the name \"%1\" has %2 bytes; at most %3 are allowed")
                .arg(ShortenedForMessage(ShownFileName(FileNameText(name))))
                .arg(name.size())
                .arg(kMaxNameBytes);
        }
    }
    if (bytes.size() > kMaxPathBytes) {
        return QStringLiteral("the path has %1 bytes; at most %2 are allowed")
            .arg(bytes.size())
            .arg(kMaxPathBytes);
    }
    return std::nullopt;
}

} // namespace tv

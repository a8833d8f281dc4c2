/*
 * Works out settings-file and absolute names from text alone, while the folder and file checks
 * convert the name to bytes and ask the system. System failures come back as false or an empty
 * string, without the reason. The current folder belongs to the whole process, so entering another
 * one changes where relative names lead in every thread.
 */
#include "platform/file_paths.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArrayList>
#include <QFileInfo>
#include <QStringList>

#include "platform/file_names.h"

namespace tv {

QString SettingsFileName(const QString& programPath)
{
    QString name = QFileInfo(programPath).fileName();
    const int point = name.lastIndexOf(QLatin1Char('.'));
    // A point at index 0 starts a hidden name, not an extension: ".tool" gives ".tool.INI", while
    // "a.b.exe" gives "a.b.INI".
    if (point > 0)
        name.truncate(point);
    return name + QStringLiteral(".INI");
}

QString SettingsFilePath(const QString& folder, const QString& programPath)
{
    return folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"))
         + SettingsFileName(programPath);
}

QString AbsoluteName(const QString& folder, const QString& name)
{
    const QString joined = name.startsWith(u'/') ? name : folder + u'/' + name;
    QStringList parts;
    for (const QString& part : joined.split(u'/', Qt::SkipEmptyParts)) {
        if (part != u".")
            parts << part;
    }
    // With folder "/a", the name "./b//../c" gives "/a/b/../c"; with no parts left the result is
    // "/".
    return u'/' + parts.join(u'/');
}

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
    // For "/x" the slash itself is kept, since an empty folder would be refused.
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
    // A stat that fails for another reason, such as a folder that may not be searched, also gives
    // false.
    return !path.isEmpty() && ::stat(FileNameString(path).c_str(), &info) == 0;
}

namespace {

// A name too long for the system is too long for a message box too: its
// middle gives way to "...", visibly.
QString ShortenedForMessage(const QString& name)
{
    constexpr qsizetype kEnd = 28;
    // Up to 59 UTF-16 units pass whole; 60 or more become exactly 59.
    if (name.size() <= 2 * kEnd + 3)
        return name;
    return name.left(kEnd) + QStringLiteral("...") + name.right(kEnd);
}

} // namespace

std::optional<QString> PathLimitProblem(const QString& path)
{
    const QByteArray bytes = FileNameBytes(path);
    // Names are checked before the whole path, so a path breaking both limits reports its first
    // overlong name.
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

#include "platform/ini_file.h"

#include <optional>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

// The file is handled as UTF-8 bytes. Only ASCII letters fold for name
// matching; other bytes are compared as they are. Blanks are spaces and tabs.
// A line whose first non-blank byte is '[' and that holds a ']' opens a section
// named by the text between them; a line with an '=' (and not starting with
// ';') is an entry; every other line is kept and otherwise ignored. Names and
// values are trimmed of blanks, as the Windows reader does. The first matching
// section, and within it the first matching key, is the one read and written.

namespace tv {
namespace {

struct Line {
    QByteArray text;       // without its line end
    QByteArray terminator; // "\n", "\r\n" or empty for a last line without one
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray TrimBlanks(const QByteArray& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

std::vector<Line> SplitLines(const QByteArray& content)
{
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype newline = content.indexOf('\n', start);
        if (newline < 0) {
            lines.push_back({content.mid(start), {}});
            break;
        }
        qsizetype textEnd = newline;
        if (textEnd > start && content[textEnd - 1] == '\r')
            --textEnd;
        lines.push_back({content.mid(start, textEnd - start),
                         content.mid(textEnd, newline + 1 - textEnd)});
        start = newline + 1;
    }
    // A UTF-8 byte order mark must not hide the first line's section name.
    if (!lines.empty() && lines.front().text.startsWith("\xEF\xBB\xBF"))
        lines.front().text.remove(0, 3);
    return lines;
}

// The section name of a section line, or nothing for any other line.
std::optional<QByteArray> SectionName(const QByteArray& line)
{
    const QByteArray trimmed = TrimBlanks(line);
    if (!trimmed.startsWith('['))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return TrimBlanks(trimmed.mid(1, close - 1));
}

// Where an entry line's key ends (the '='), or -1 when the line is no entry.
qsizetype EqualsOfEntry(const QByteArray& line)
{
    const QByteArray trimmed = TrimBlanks(line);
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('['))
        return -1;
    return line.indexOf('=');
}

bool IsEntryOf(const QByteArray& line, const QByteArray& key)
{
    const qsizetype equals = EqualsOfEntry(line);
    return equals >= 0 && SameName(TrimBlanks(line.left(equals)), key);
}

struct Place {
    qsizetype sectionLine = -1; // index of the section's header line
    qsizetype lastEntry = -1;   // last entry line of the section (or the header)
    qsizetype keyLine = -1;     // the key's line within the section
};

Place FindEntry(const std::vector<Line>& lines, const QByteArray& section, const QByteArray& key)
{
    Place place;
    for (qsizetype i = 0; i < static_cast<qsizetype>(lines.size()); ++i) {
        const QByteArray& text = lines[static_cast<std::size_t>(i)].text;
        if (const auto name = SectionName(text)) {
            if (place.sectionLine >= 0)
                break; // the section ends at the next one
            if (SameName(*name, section)) {
                place.sectionLine = i;
                place.lastEntry = i;
            }
            continue;
        }
        if (place.sectionLine < 0 || EqualsOfEntry(text) < 0)
            continue;
        place.lastEntry = i;
        if (place.keyLine < 0 && IsEntryOf(text, key))
            place.keyLine = i;
    }
    return place;
}

std::optional<QByteArray> ReadWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return content;
}

QString CutToMaxLength(const QString& text)
{
    if (text.size() <= kMaxIniValueLength)
        return text;
    qsizetype length = kMaxIniValueLength;
    if (text[length - 1].isHighSurrogate())
        --length; // never leave half a character
    return text.left(length);
}

bool HasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

} // namespace

QString ReadIniString(const QString& path, const QString& section, const QString& key,
                      const QString& defaultText)
{
    const QString fallback = CutToMaxLength(defaultText);
    const auto content = ReadWholeFile(path);
    if (!content)
        return fallback;
    const std::vector<Line> lines = SplitLines(*content);
    const Place place =
        FindEntry(lines, TrimBlanks(section.toUtf8()), TrimBlanks(key.toUtf8()));
    if (place.keyLine < 0)
        return fallback;
    const QByteArray& text = lines[static_cast<std::size_t>(place.keyLine)].text;
    const QByteArray value = TrimBlanks(text.mid(text.indexOf('=') + 1));
    return CutToMaxLength(QString::fromUtf8(value));
}

bool WriteIniString(const QString& path, const QString& section, const QString& key,
                    const QString& value)
{
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value))
        return false;
    const QByteArray sectionName = TrimBlanks(section.toUtf8());
    const QByteArray keyName = TrimBlanks(key.toUtf8());
    // Names that would not read back as themselves are refused too.
    if (sectionName.isEmpty() || sectionName.contains(']') || keyName.isEmpty() ||
        keyName.contains('=') || keyName.startsWith(';') || keyName.startsWith('['))
        return false;

    QByteArray old;
    if (QFile::exists(path)) {
        const auto content = ReadWholeFile(path);
        if (!content)
            return false; // never replace a file we could not read
        old = *content;
    }

    std::vector<Line> lines = SplitLines(old);
    const bool hadBom = old.startsWith("\xEF\xBB\xBF");
    QByteArray newline = "\n";
    for (const Line& line : lines) {
        if (!line.terminator.isEmpty()) {
            newline = line.terminator;
            break;
        }
    }

    const QByteArray valueBytes = value.toUtf8();
    const Place place = FindEntry(lines, sectionName, keyName);
    if (place.keyLine >= 0) {
        // Keep the key's own spelling, indentation and blanks around '='.
        QByteArray& text = lines[static_cast<std::size_t>(place.keyLine)].text;
        qsizetype valueStart = text.indexOf('=') + 1;
        while (valueStart < text.size() && IsBlank(text[valueStart]))
            ++valueStart;
        text = text.left(valueStart) + valueBytes;
    } else {
        std::vector<Line> added;
        if (place.sectionLine < 0)
            added.push_back({'[' + sectionName + ']', newline});
        added.push_back({keyName + '=' + valueBytes, newline});
        const auto at = place.sectionLine < 0 ? static_cast<qsizetype>(lines.size())
                                              : place.lastEntry + 1;
        if (at > 0 && lines[static_cast<std::size_t>(at - 1)].terminator.isEmpty())
            lines[static_cast<std::size_t>(at - 1)].terminator = newline;
        lines.insert(lines.begin() + at, added.begin(), added.end());
    }

    QByteArray content = hadBom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    for (const Line& line : lines)
        content += line.text + line.terminator;
    if (content == old && QFile::exists(path))
        return true;

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace tv

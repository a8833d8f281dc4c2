#include "platform/ini_text.h"

// The file is handled as bytes, normally UTF-8. Only ASCII letters fold for
// name matching; other bytes are compared as they are. Blanks are spaces and
// tabs. A line whose first non-blank byte is '[' and that holds a ']' opens a
// section named by the text between them; a line with an '=' (and not starting
// with ';') is an entry; every other line is kept and otherwise ignored. Names
// and values are trimmed of blanks, as the Windows reader does. The first
// matching section, and within it the first matching key, is the one read and
// written.

namespace tv {
namespace {

const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");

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

using Line = IniLine;
using LineKind = IniLineKind;

void Classify(Line& line)
{
    line.kind = LineKind::Other;
    line.name.clear();
    const QByteArray trimmed = TrimBlanks(line.text);
    if (trimmed.startsWith('[')) {
        const qsizetype close = trimmed.indexOf(']');
        if (close >= 0) {
            line.kind = LineKind::Section;
            line.name = TrimBlanks(trimmed.mid(1, close - 1));
        }
        return;
    }
    if (trimmed.isEmpty() || trimmed.startsWith(';'))
        return;
    const qsizetype equals = line.text.indexOf('=');
    if (equals < 0)
        return;
    line.kind = LineKind::Entry;
    line.name = TrimBlanks(line.text.left(equals));
}

Line MakeLine(QByteArray text, QByteArray terminator)
{
    Line line;
    line.text = std::move(text);
    line.terminator = std::move(terminator);
    Classify(line);
    return line;
}


struct Place {
    qsizetype sectionLine = -1; // index of the section's header line
    qsizetype lastEntry = -1;   // last entry line of the section (or the header)
    qsizetype keyLine = -1;     // the key's line within the section
};

Place FindEntry(const IniText& ini, const QByteArray& section, const QByteArray& key)
{
    Place place;
    for (qsizetype i = 0; i < static_cast<qsizetype>(ini.lines.size()); ++i) {
        const Line& line = ini.lines[static_cast<std::size_t>(i)];
        if (line.kind == LineKind::Section) {
            if (place.sectionLine >= 0)
                break; // the section ends at the next one
            if (SameName(line.name, section)) {
                place.sectionLine = i;
                place.lastEntry = i;
            }
            continue;
        }
        if (place.sectionLine < 0 || line.kind != LineKind::Entry)
            continue;
        place.lastEntry = i;
        if (place.keyLine < 0 && SameName(line.name, key))
            place.keyLine = i;
    }
    return place;
}

// Hand-written files quote with either kind; one enclosing pair is taken off.
bool IsWrappedInQuotes(const QByteArray& value)
{
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
           && value.back() == value.front();
}

// A value that reading would change (trimmed blanks, a pair of quotes taken
// off, a leading byte order mark an editor may drop) is written in quotes.
QByteArray StoredForm(const QByteArray& value)
{
    const bool quote = !value.isEmpty() &&
                       (IsBlank(value.front()) || IsBlank(value.back()) ||
                        value.startsWith(kBom) || IsWrappedInQuotes(value));
    return quote ? '"' + value + '"' : value;
}

QByteArray ValueOfEntry(const QByteArray& lineText)
{
    const QByteArray value = TrimBlanks(lineText.mid(lineText.indexOf('=') + 1));
    return IsWrappedInQuotes(value) ? value.mid(1, value.size() - 2) : value;
}

} // namespace

QByteArray TrimIniBlanks(const QByteArray& text)
{
    return TrimBlanks(text);
}

IniText ParseIniText(const QByteArray& content)
{
    IniText ini;
    qsizetype start = 0;
    // A byte order mark must not hide the first line's section name.
    if (content.startsWith(kBom)) {
        ini.bom = true;
        start = kBom.size();
    }
    const char* data = content.constData();
    const qsizetype size = content.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        qsizetype next = end;
        if (end < size)
            next += (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') ? 2 : 1;
        ini.lines.push_back(
            MakeLine(content.mid(start, end - start), content.mid(end, next - end)));
        start = next;
    }
    return ini;
}

QByteArray SerializeIniText(const IniText& ini)
{
    QByteArray content = ini.bom ? kBom : QByteArray();
    for (const Line& line : ini.lines)
        content += line.text + line.terminator;
    return content;
}

std::optional<QByteArray> FindIniValue(const IniText& ini, const QByteArray& section,
                                       const QByteArray& key)
{
    const Place place = FindEntry(ini, TrimBlanks(section), TrimBlanks(key));
    if (place.keyLine < 0)
        return std::nullopt;
    return ValueOfEntry(ini.lines[static_cast<std::size_t>(place.keyLine)].text);
}

bool SetIniValue(IniText& ini, const QByteArray& sectionName, const QByteArray& keyName,
                 const QByteArray& value)
{
    QByteArray newline = "\n";
    for (const Line& line : ini.lines) {
        if (!line.terminator.isEmpty()) {
            newline = line.terminator;
            break;
        }
    }

    const QByteArray stored = StoredForm(value);
    const Place place = FindEntry(ini, sectionName, keyName);
    if (place.keyLine >= 0) {
        // Keep the key's own spelling, indentation and blanks around '='.
        Line& line = ini.lines[static_cast<std::size_t>(place.keyLine)];
        qsizetype valueStart = line.text.indexOf('=') + 1;
        while (valueStart < line.text.size() && IsBlank(line.text[valueStart]))
            ++valueStart;
        const QByteArray updated = line.text.left(valueStart) + stored;
        if (updated == line.text)
            return false;
        line.text = updated;
    } else {
        std::vector<Line> added;
        if (place.sectionLine < 0)
            added.push_back(MakeLine('[' + sectionName + ']', newline));
        added.push_back(MakeLine(keyName + '=' + stored, newline));
        const auto at = place.sectionLine < 0 ? static_cast<qsizetype>(ini.lines.size())
                                              : place.lastEntry + 1;
        if (at > 0 && ini.lines[static_cast<std::size_t>(at - 1)].terminator.isEmpty())
            ini.lines[static_cast<std::size_t>(at - 1)].terminator = newline;
        ini.lines.insert(ini.lines.begin() + at, added.begin(), added.end());
    }

    return true;
}

} // namespace tv

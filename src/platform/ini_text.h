#pragma once
// The settings file's text in memory: its lines, sections and entries, and the
// quoting of values (see ini_file.h for the rules). No file access here.

#include <optional>
#include <vector>

#include <QByteArray>

namespace tv {

enum class IniLineKind { Other, Section, Entry };

struct IniLine {
    QByteArray text;       // without its line end
    QByteArray terminator; // "\n", "\r\n", "\r" or empty for a last line without one
    IniLineKind kind = IniLineKind::Other;
    QByteArray name;       // the section's or the key's name, trimmed
};

struct IniText {
    bool bom = false; // a UTF-8 byte order mark before the first line
    std::vector<IniLine> lines;
};

// Any bytes split into lines at LF, CRLF or a bare CR; SerializeIniText gives
// the same bytes back.
IniText ParseIniText(const QByteArray& content);
QByteArray SerializeIniText(const IniText& ini);

QByteArray TrimIniBlanks(const QByteArray& text);

// The stored value of `key` in `section` (names trimmed), quotes taken off.
std::optional<QByteArray> FindIniValue(const IniText& ini, const QByteArray& section,
                                       const QByteArray& key);

// Sets `key` in `section` (trimmed, valid names) to `value` (no line break),
// quoted where needed. False when the text already held exactly that line.
bool SetIniValue(IniText& ini, const QByteArray& section, const QByteArray& key,
                 const QByteArray& value);

} // namespace tv

#pragma once
// Our own reader and writer of one entry of a sectioned settings file:
//   [section]
//   key=value
// Section and key match without regard to ASCII letter case. Writing keeps
// every other line, comment and order byte for byte and replaces the file
// whole (platform/atomic_file.h), so a crash never leaves half a settings
// file; a file its user made read-only is left alone, and one shared or
// linked is rewritten in place.
//
// Values are kept whole, however long. A line ends at LF, CRLF or a bare CR.
// Blanks (spaces, tabs) around a value are dropped on reading, so that a file
// edited by hand reads as expected; then a value wrapped in a pair of double
// quotes or a pair of single quotes loses that one pair, as Windows profile
// reads do. The writer quotes exactly the values that would not survive this,
// and nothing else:
//   - a value starting or ending with a blank,
//   - a value starting with U+FEFF (a byte order mark, easily lost by editors),
//   - a value of two or more characters that starts and ends with '"', or
//     starts and ends with '\''.
// Such a value is written as '"' + value + '"'; every other value is written
// as it is. So every value written reads back exactly, and writing the same
// value again leaves the file byte for byte the same.
//
// The parsed file is cached, keyed on the path and the file's identity
// (device, inode, size, modification and change times in nanoseconds), so
// reading many entries of an unchanged file reads and splits it once (a file
// changed within the current tick of the file clock is compared once more, as
// a change in the same tick could keep its times). A file
// that is not a regular file, cannot be read or is larger than
// kMaxIniFileSize is ignored: reads give the defaults, writes do nothing and
// return false, and one line on standard error names the file and the reason
// (once for each state of the file). Opening never blocks. A symbolic link
// another user made in a shared folder (/tmp) is not followed: the file is
// ignored (see ResolveLinks in platform/atomic_file.h).

#include <functional>

#include <QByteArray>
#include <QString>

namespace tv {

inline constexpr qint64 kMaxIniFileSize = qint64{1} << 20;

// The value of `key` in `section` (see above for blanks and quotes);
// `defaultText` when the file, the section or the key is missing or the file
// is ignored.
QString ReadIniString(const QString& path, const QString& section, const QString& key,
                      const QString& defaultText);

// Updates the key's line in place, or adds the key at the end of its section,
// or adds the section at the end of the file (creating the file if needed).
// Refuses (returns false, writes nothing) a section, key or value holding a
// line break or a lone UTF-16 surrogate, and an empty section or key. Returns
// false when writing fails or the file is ignored.
bool WriteIniString(const QString& path, const QString& section, const QString& key,
                    const QString& value);

// The same on the value's bytes, for values that need not be UTF-8 (file
// names are bytes). A value written as bytes reads back as the same bytes.
QByteArray ReadIniBytes(const QString& path, const QString& section, const QString& key,
                        const QByteArray& defaultBytes);
bool WriteIniBytes(const QString& path, const QString& section, const QString& key,
                   const QByteArray& value);

// The same, unless `keeps` says the value stored (null for a missing key)
// already stands for this one: judged when the file is written, under its
// lock, on the file as it is then. A value that would read the same is
// left as it stands, however another program left it.
using IniKeeps = std::function<bool(const QByteArray* stored)>;
bool WriteIniBytes(const QString& path, const QString& section, const QString& key,
                   const QByteArray& value, const IniKeeps& keeps);
bool WriteIniString(const QString& path, const QString& section, const QString& key,
                    const QString& value, const IniKeeps& keeps);
// A stored value's bytes as ReadIniString gives them.
QString IniValueText(const QByteArray& stored);

// Every write reads the file and replaces it under an advisory lock (flock)
// that all writers take, so programs sharing a settings file take turns.
// While a group lives, the writes its thread makes are gathered instead (each
// is checked at once, and true means only that it was taken), and when the
// group ends each file gets all of them, in order, in one replace: the file
// then holds either all of them or none, never some of one program's and
// some of another's. The file's bytes are those the writes one by one would
// give. Groups nest; the outermost one writes.
class IniWriteGroup {
public:
    IniWriteGroup();
    ~IniWriteGroup();
    IniWriteGroup(const IniWriteGroup&) = delete;
    IniWriteGroup& operator=(const IniWriteGroup&) = delete;
};

} // namespace tv

#pragma once
// Our own reader and writer of one entry of a sectioned settings file:
//   [section]
//   key=value
// Section and key match without regard to ASCII letter case. Writing keeps
// every other line, comment and order byte for byte and replaces the file
// atomically (QSaveFile), so a crash never leaves half a settings file.

#include <QString>

namespace tv {

inline constexpr int kMaxIniValueLength = 255;

// The value of `key` in `section`, blanks around it dropped and cut to 255
// characters; `defaultText` when the file, the section or the key is missing.
QString ReadIniString(const QString& path, const QString& section, const QString& key,
                      const QString& defaultText);

// Updates the key's line in place, or adds the key at the end of its section,
// or adds the section at the end of the file (creating the file if needed).
// Refuses (returns false, writes nothing) a section, key or value holding a
// line break, and an empty section or key. Returns false when writing fails.
bool WriteIniString(const QString& path, const QString& section, const QString& key,
                    const QString& value);

} // namespace tv

#pragma once
// Small text rules shared by the settings, the command line, the menus and
// the batch run, so that each is written once.

#include <optional>

#include <QString>

namespace tv {

// The longest keyword value, unit text and dialog text that is kept.
inline constexpr int kMaxTextLength = 255;

// The first `length` characters of `text`, never half of a surrogate pair.
QString CutToLength(const QString& text, int length = kMaxTextLength);

// Upper-cases only the letters a to z: a non-ASCII letter never folds into
// a keyword or a truth word.
QString UpperAscii(const QString& text);

// A real in the user's locale that fits a 32-bit float; a text that is no
// number, or a number that would overflow to infinity, gives nothing.
std::optional<float> TextToFloat(const QString& text);

// The text after the last "/" of a path (the whole text without one).
QString FileNamePart(const QString& path);

} // namespace tv

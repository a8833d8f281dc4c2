#pragma once
// Text bound for a terminal or standard error, with every control character
// shown as an escape instead of sent: a file name, a keyword value or a token
// from a data file can then never move the cursor, retitle or clear the
// terminal. What is stored (settings, pictures) keeps the exact bytes; only
// what is shown passes through here.
//
//   U+0000..U+001F, U+007F   -> \xHH      ("\x1b", "\x07")
//   U+0080..U+009F (C1)      -> \u00HH    ("\u009b")
//   a byte kept from a name that is not UTF-8 (see file_names.h) -> \xHH
//   any other lone surrogate -> U+FFFD
// Everything else, a backslash too, stays as it is.

#include <cstdio>

#include <QByteArray>
#include <QString>

namespace tv {

enum class LineBreaks { Escaped, Kept };

// `text` with its control characters escaped; with LineBreaks::Kept a line
// feed stays, for a message of several lines.
QString TerminalText(const QString& text, LineBreaks lineBreaks = LineBreaks::Escaped);

// The same in the terminal's encoding, ready to be written.
QByteArray TerminalBytes(const QString& text, LineBreaks lineBreaks = LineBreaks::Escaped);

} // namespace tv

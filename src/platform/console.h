#pragma once
// Standard error, where the program speaks when no window can: every line it
// writes there, each whole and flushed at once, and the one progress line a
// long batch run rewrites in place for a person watching a terminal.

#include <QByteArray>
#include <QString>

#include "platform/terminal_text.h"

namespace tv {

// `text` as the line written for it: escaped for a terminal (TerminalBytes,
// line feeds kept or escaped as asked) and a newline.
QByteArray ConsoleLine(const QString& text, LineBreaks lineBreaks = LineBreaks::Kept);
// The program's own words, as in "tessaview: cannot open a.txt".
QString ProgramLine(const QString& text);

// Writes ConsoleLine(text), or `bytes` (escaped already) and a newline.
void WriteConsoleLine(const QString& text, LineBreaks lineBreaks = LineBreaks::Kept);
void WriteConsoleBytes(const QByteArray& bytes);
// Writes ConsoleLine(ProgramLine(text)).
void SayOnStandardError(const QString& text, LineBreaks lineBreaks = LineBreaks::Kept);

// The progress line for file k of n, named as shown (escaped): a carriage
// return first and the rest of the old line erased after it, so it
// overwrites itself.
QByteArray ProgressText(qint64 k, qint64 n, const QString& shownName);

// The progress line of a run: shown only when standard error is a terminal,
// ended with a newline before anything else is said below it.
class ProgressLine {
public:
    void Show(qint64 k, qint64 n, const QString& shownName);
    // Ends a shown line; does nothing when none is shown.
    void End();

private:
    bool shown_ = false;
};

} // namespace tv

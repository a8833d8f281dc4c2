/*
 * Text is escaped first, then passes through Write, which flushes standard error after each piece;
 * ProgressLine remembers between Show and End whether a progress line is open, so End closes it
 * with a single newline.
 */
#include "platform/console.h"

#include <cstdio>

#include <unistd.h>

namespace tv {

namespace {
void Write(const QByteArray& bytes)
{
    std::fputs(bytes.constData(), stderr);
    std::fflush(stderr);
}
} // namespace

QByteArray ConsoleLine(const QString& text, LineBreaks lineBreaks)
{
    return TerminalBytes(text, lineBreaks) + '\n';
}

QString ProgramLine(const QString& text)
{
    return QStringLiteral("tessaview: ") + text;
}

void WriteConsoleLine(const QString& text, LineBreaks lineBreaks)
{
    Write(ConsoleLine(text, lineBreaks));
}

void WriteConsoleBytes(const QByteArray& bytes)
{
    // Rebuilding the array from constData() cuts it at the first zero byte, where fputs would stop
    // too, so the newline still gets written.
    Write(QByteArray(bytes.constData()) + '\n');
}

void SayOnStandardError(const QString& text, LineBreaks lineBreaks)
{
    WriteConsoleLine(ProgramLine(text), lineBreaks);
}

QByteArray ProgressText(qint64 k, qint64 n, const QString& shownName)
{
    return "\rfile " + QByteArray::number(k) + " of " + QByteArray::number(n) + ": "
         + TerminalBytes(shownName) + "\x1b[K";
}

void ProgressLine::Show(qint64 k, qint64 n, const QString& shownName)
{
    if (!isatty(STDERR_FILENO))
        return;
    Write(ProgressText(k, n, shownName));
    shown_ = true;
}

void ProgressLine::End()
{
    if (!shown_)
        return;
    Write("\n");
    shown_ = false;
}

} // namespace tv

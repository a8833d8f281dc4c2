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

QByteArray ConsoleLine(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    return QByteArray(bytes.constData()) + '\n';
}

QString ProgramLine(const QString& text)
{
    return QStringLiteral("tessaview: ") + text;
}

void WriteConsoleLine(const QString& text)
{
    Write(ConsoleLine(text));
}

void WriteConsoleBytes(const QByteArray& bytes)
{
    Write(QByteArray(bytes.constData()) + '\n');
}

void SayOnStandardError(const QString& text)
{
    WriteConsoleLine(ProgramLine(text));
}

QByteArray ProgressText(qint64 k, qint64 n, const QString& shownName)
{
    return "\rfile " + QByteArray::number(k) + " of " + QByteArray::number(n) + ": "
         + QByteArray(shownName.toLocal8Bit().constData()) + "\x1b[K";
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

/*
 * Walks the text one UTF-16 unit at a time and picks the first form whose test matches, so the
 * order of the tests matters.
 */
#include "platform/terminal_text.h"

namespace tv {

namespace {

void AppendHex(QString& out, const char* prefix, unsigned value, int digits)
{
    out += QLatin1String(prefix);
    out += QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0'));
}

} // namespace

QString TerminalText(const QString& text, LineBreaks lineBreaks)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        // A complete pair is copied whole before the range tests: U+1F480 is stored as D83D DC80,
        // and its low half alone would pass for a kept byte.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += text.at(i);
            out += text.at(++i);
        } else if (unit == u'\n' && lineBreaks == LineBreaks::Kept) {
            out += QChar(unit);
        } else if (unit < 0x20 || unit == 0x7F) {
            AppendHex(out, "\\x", unit, 2);
        } else if (unit >= 0x80 && unit <= 0x9F) {
            AppendHex(out, "\\u", unit, 4);
        } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
            // This must precede the general surrogate test, which would match too; 0xDCE9 gives
            // 0xE9, shown as \xe9.
            AppendHex(out, "\\x", unit - 0xDC00u, 2);
        } else if (QChar::isSurrogate(unit)) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += QChar(unit);
        }
    }
    return out;
}

QByteArray TerminalBytes(const QString& text, LineBreaks lineBreaks)
{
    return TerminalText(text, lineBreaks).toLocal8Bit();
}

} // namespace tv

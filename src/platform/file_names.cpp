/*
 * Converts file names between raw bytes and QString without losing bytes that are not UTF-8.
 * FileNameText decodes sequence by sequence and stores what fails as lone low surrogates;
 * FileNameBytes finds these and encodes the runs between them. There and in ShownFileName, a high
 * surrogate just before a unit marks it as half of a real pair.
 */
#include "platform/file_names.h"

#include <cstdint>

#include <QUrl>

namespace tv {

namespace {

constexpr char16_t kKeptByteBase = 0xDC00;

// Bytes below 0x80 always decode, so kept units start at 0xDC80; byte 0xE9 is kept as U+DCE9.
bool IsKeptByte(char16_t unit)
{
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

// The length of the well-formed UTF-8 sequence at `p`, or 0, and its code point.
int Utf8Sequence(const unsigned char* p, qsizetype left, char32_t& code)
{
    const unsigned char b = p[0];
    if (b < 0x80) {
        code = b;
        return 1;
    }
    int length = 0;
    std::uint32_t low = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        low = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        low = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        low = 0x10000;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the name
    // is not read past it.
    if (left < length)
        return 0;
    // The mask leaves the lead byte's payload: for 0xC3 0xA9 it is 0x1F, giving 3, and the loop
    // makes (3 << 6) | 0x29 = 0xE9.
    std::uint32_t value = b & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
    if (value < low || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    code = value;
    return length;
}

} // namespace

QString FileNameText(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        char32_t code = 0;
        const int length = Utf8Sequence(p + i, n - i, code);
        if (length == 0) {
            text += QChar(char16_t(kKeptByteBase + p[i]));
            // Only one byte is consumed, so decoding resumes at the next byte even inside a broken
            // sequence.
            ++i;
            continue;
        }
        // Decoded here: Qt's decoders drop a leading U+FEFF as a byte order mark.
        if (QChar::requiresSurrogates(code)) {
            text += QChar(QChar::highSurrogate(code));
            text += QChar(QChar::lowSurrogate(code));
        } else {
            text += QChar(char16_t(code));
        }
        i += length;
    }
    return text;
}

QByteArray FileNameBytes(const QString& name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype runStart = 0;
    // Encodes the text pending since runStart; between two adjacent kept bytes the run is empty
    // and adds nothing.
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            bytes += name.mid(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        // A kept byte is a lone low surrogate: never the second half of a pair.
        const bool paired = i > 0 && name.at(i - 1).isHighSurrogate();
        if (IsKeptByte(unit) && !paired) {
            flush(i);
            bytes += char(unit - kKeptByteBase);
            runStart = i + 1;
        }
    }
    flush(name.size());
    return bytes;
}

QString ShownFileName(const QString& name)
{
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const bool paired = i > 0 && name.at(i - 1).isHighSurrogate();
        if (IsKeptByte(shown.at(i).unicode()) && !paired)
            shown[i] = QChar(QChar::ReplacementCharacter);
    }
    return shown;
}

QString FileNameOfUrl(const QUrl& url)
{
    // The path stays percent-encoded until it is bytes, so %E9 reaches FileNameText as the single
    // byte 0xE9.
    return FileNameText(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

} // namespace tv

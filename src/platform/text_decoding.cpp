#include "platform/text_decoding.h"

#include <QStringDecoder>

namespace tv {

namespace {

// Length of `bytes` without a UTF-8 sequence cut short at its end.
std::size_t WithoutCutSequence(std::string_view bytes)
{
    std::size_t n = bytes.size();
    // A sequence is at most 4 bytes: look back for its lead byte.
    for (std::size_t back = 1; back <= 4 && back <= n; ++back) {
        const unsigned char c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80)
            continue;   // a continuation byte
        const std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3
                                 : (c & 0xF8) == 0xF0               ? 4
                                                                    : 1;
        return length > back ? n - back : n;
    }
    return n;
}

} // namespace

QString TextOfBytes(std::string_view bytes)
{
    const std::string_view whole = bytes.substr(0, WithoutCutSequence(bytes));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(whole.data(), qsizetype(whole.size())));
    if (!decoder.hasError())
        return text;
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

} // namespace tv

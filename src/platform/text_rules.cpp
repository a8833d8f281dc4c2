/*
 * Each rule returns a new value and leaves its argument as it was.
 */
#include "platform/text_rules.h"

#include "platform/number_text.h"

namespace tv {

QString CutToLength(const QString& text, int length)
{
    if (text.size() <= length)
        return text;
    // Cutting after a high half drops that half too, so the result is one unit shorter than asked.
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

QString UpperAscii(const QString& text)
{
    QString upper = text;
    for (QChar& ch : upper) {
        if (ch >= u'a' && ch <= u'z')
            ch = QChar(ch.unicode() - (u'a' - u'A'));
    }
    return upper;
}

std::optional<float> TextToFloat(const QString& text)
{
    const std::optional<long double> value = TextToReal(text);
    return value ? ToFloat(*value) : std::nullopt;
}

QString FileNamePart(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid starts at 0.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace tv

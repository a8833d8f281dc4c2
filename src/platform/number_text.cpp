#include "platform/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <QLocale>

#include <locale.h>

// Digits come from std::to_chars, which is exact for long double and knows no
// locale; the locale's separator is put in afterwards. Text is checked here
// for the accepted form and only then handed to strtold_l in the C locale, so
// the process locale never changes what is accepted.

namespace tv {
namespace {

constexpr int kGeneralDigits = 15;

QString LocaleDecimalPoint()
{
    return QLocale::system().decimalPoint();
}

// "INF", "-INF" or "NAN" for values that have no digits, else nothing.
std::optional<QString> NonFiniteText(long double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    return std::nullopt;
}

bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Appends the ASCII digits of text from position i on; returns how many.
qsizetype TakeDigits(const QString& text, qsizetype& i, std::string& out)
{
    const qsizetype start = i;
    while (i < text.size() && IsAsciiDigit(text[i]))
        out += static_cast<char>(text[i++].unicode());
    return i - start;
}

} // namespace

QString FormatGeneral15(long double value, const QString& decimalPoint)
{
    if (const auto text = NonFiniteText(value))
        return *text;
    if (value == 0)
        return QStringLiteral("0");

    // d.dddddddddddddde[+-]x, rounded to 15 significant digits; the exponent
    // is the one after rounding, so 999999999999999.9 counts as 1E15.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific, kGeneralDigits - 1);
    const std::string scientific(buffer.data(), result.ptr);
    const auto e = scientific.find('e');
    const int exponent = std::atoi(scientific.c_str() + e + 1);

    std::string digits;
    for (std::size_t i = 0; i < e; ++i) {
        if (scientific[i] >= '0' && scientific[i] <= '9')
            digits += scientific[i];
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    QString text = value < 0 ? QStringLiteral("-") : QString();
    const auto length = static_cast<int>(digits.size());
    if (exponent >= -5 && exponent < kGeneralDigits) {
        if (exponent >= 0) {
            const int integerLength = exponent + 1;
            text += QString::fromLatin1(digits.substr(0, static_cast<std::size_t>(
                                                            std::min(integerLength, length))));
            if (length < integerLength)
                text += QString(integerLength - length, QLatin1Char('0'));
            else if (length > integerLength)
                text += decimalPoint +
                        QString::fromLatin1(digits.substr(static_cast<std::size_t>(integerLength)));
        } else {
            text += QLatin1Char('0') + decimalPoint + QString(-exponent - 1, QLatin1Char('0')) +
                    QString::fromLatin1(digits);
        }
    } else {
        text += QLatin1Char(digits[0]);
        if (length > 1)
            text += decimalPoint + QString::fromLatin1(digits.substr(1));
        text += QLatin1Char('E') + QString::number(exponent);
    }
    return text;
}

QString FormatGeneral15(long double value)
{
    return FormatGeneral15(value, LocaleDecimalPoint());
}

QString FormatFixed(long double value, int decimals, int minWidth, const QString& decimalPoint)
{
    QString text;
    if (const auto special = NonFiniteText(value)) {
        text = *special;
    } else {
        // Enough for every digit of the largest long double.
        constexpr int kMaxDecimals = 100;
        decimals = std::clamp(decimals, 0, kMaxDecimals);
        if (value == 0)
            value = 0; // no sign for a negative zero
        std::string buffer(std::numeric_limits<long double>::max_exponent10 + kMaxDecimals + 8,
                           '\0');
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                          std::chars_format::fixed, decimals);
        buffer.resize(static_cast<std::size_t>(result.ptr - buffer.data()));
        text = QString::fromLatin1(buffer);
        text.replace(QLatin1Char('.'), decimalPoint);
    }
    if (text.size() < minWidth)
        text.prepend(QString(minWidth - text.size(), QLatin1Char(' ')));
    return text;
}

QString FormatFixed(long double value, int decimals, int minWidth)
{
    return FormatFixed(value, decimals, minWidth, LocaleDecimalPoint());
}

std::optional<long double> TextToReal(const QString& input, const QString& decimalPoint)
{
    const QString text = input.trimmed();
    std::string plain; // the same number in C-locale form
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        plain += static_cast<char>(text[i++].unicode());
    qsizetype mantissaDigits = TakeDigits(text, i, plain);
    if (!decimalPoint.isEmpty() && QStringView(text).mid(i).startsWith(decimalPoint)) {
        i += decimalPoint.size();
        plain += '.';
        mantissaDigits += TakeDigits(text, i, plain);
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == QLatin1Char('E') || text[i] == QLatin1Char('e'))) {
        ++i;
        plain += 'e';
        if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            plain += static_cast<char>(text[i++].unicode());
        if (TakeDigits(text, i, plain) == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;

    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    const long double value = strtold_l(plain.c_str(), nullptr, cLocale);
    // Beyond the range of long double; a value too small for it reads as 0.
    if (std::isinf(value))
        return std::nullopt;
    return value;
}

std::optional<long double> TextToReal(const QString& text)
{
    return TextToReal(text, LocaleDecimalPoint());
}

std::optional<std::int32_t> TextToInteger(const QString& input)
{
    const QString text = input.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    if (i == text.size())
        return std::nullopt;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (!IsAsciiDigit(text[i]))
            return std::nullopt;
        magnitude = magnitude * 10 + (text[i].unicode() - '0');
        if (magnitude > kLimit)
            return std::nullopt; // stop before the sum could grow without bound
    }
    if (!negative && magnitude == kLimit)
        return std::nullopt;
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::optional<float> ToFloat(long double value)
{
    static const long double overflow = std::ldexp(1.0L, 128) - std::ldexp(1.0L, 103);
    if (!(std::fabs(value) < overflow))
        return std::nullopt;
    return static_cast<float>(value);
}

} // namespace tv

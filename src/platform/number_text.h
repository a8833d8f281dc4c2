#pragma once
// Number text in the user's locale (QLocale::system(); in the C locale the
// decimal separator is the point).

#include <cstdint>
#include <optional>

#include <QString>

namespace tv {

// The general 15-digit format: 15 significant digits, trailing zeros and a
// bare decimal separator dropped; fixed notation when 1E-5 <= |v| < 1E15,
// otherwise mantissa, "E", a minus sign only for negative exponents and the
// exponent without leading zeros (1E20, 1.5E-6); 0 is "0". A float passed in
// shows the digits of its exact value: 0.1f gives 0.100000001490116.
QString FormatGeneral15(long double value);

// Fixed-point with `decimals` decimals (0 to 100), right-aligned with blanks in
// a field of at least `minWidth` characters; a minus sign for negative values.
// Both formats round the exact binary value, a tie to the even digit.
QString FormatFixed(long double value, int decimals, int minWidth);

// Text to real with the locale's decimal separator: optional sign, digits,
// optional exponent; surrounding blanks allowed. nullopt when not a number.
std::optional<long double> TextToReal(const QString& text);

// `value` rounded to a 32-bit float; nullopt for NaN and for magnitudes that
// would round to infinity (2^128 - 2^103 and above). FLT_MAX written out in
// 8 digits (3.4028235E38) still rounds to FLT_MAX and is taken.
std::optional<float> ToFloat(long double value);

// Text to a signed 32-bit integer: optional sign, decimal digits. nullopt
// when not an integer or out of range.
std::optional<std::int32_t> TextToInteger(const QString& text);

// The same three real conversions with a given decimal separator in place of
// the locale's, so that every separator can be tried without changing locale.
QString FormatGeneral15(long double value, const QString& decimalPoint);
QString FormatFixed(long double value, int decimals, int minWidth, const QString& decimalPoint);
std::optional<long double> TextToReal(const QString& text, const QString& decimalPoint);

} // namespace tv

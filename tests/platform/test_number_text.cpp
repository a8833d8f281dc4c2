/*
 * Checks the conversions between numbers and text in both directions. FormatGeneral15 writes up to
 * fifteen significant digits, FormatFixed a set count of decimals in a padded field. TextToReal
 * and TextToInteger read text and give no value when it is malformed or out of range, and ToFloat
 * narrows a long double under the same convention. The tables for the separator-aware functions
 * pass it explicitly; separate checks leave it out to cover the system locale's decimal point.
 */
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include <QLocale>

namespace tv {
namespace {

const QString kPoint = QStringLiteral(".");
const QString kComma = QStringLiteral(",");

struct GeneralCase {
    long double value;
    const char* expected;
};

TEST(FormatGeneral15, FifteenDigitsOfTheExactValue)
{
    // Rounding to fifteen digits comes before the choice of form. 999999999999999.9 rounds up to
    // 1E15 and needs an exponent, while 99999999999999.99 rounds to 100000000000000, which still
    // has fifteen digits. At the small end 0.00001 is the limit of the plain form: the long run of
    // nines just below it rounds up to it, but 0.0000099 becomes 9.9E-6. Negative zero loses its
    // sign. The denorm_min text is that of the 80-bit x87 long double.
    const GeneralCase cases[] = {
        {0.1f, "0.100000001490116"},
        {0.1, "0.1"},
        {0.1L, "0.1"},
        {2.5, "2.5"},
        {0.5, "0.5"},
        {1, "1"},
        {0, "0"},
        {-0.0L, "0"},
        {-3, "-3"},
        {-0.25, "-0.25"},
        {100, "100"},
        {1234.5, "1234.5"},
        {123456.789f, "123456.7890625"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0L / 3.0L, "0.666666666666667"},
        {999999999999999, "999999999999999"},
        {123456789012345678.0L, "1.23456789012346E17"},
        {1e15, "1E15"},
        {999999999999999.9L, "1E15"},
        {99999999999999.99L, "100000000000000"},
        {1e20, "1E20"},
        {-1e20, "-1E20"},
        {1.25e300L, "1.25E300"},
        {FLT_MAX, "3.40282346638529E38"},
        {LDBL_MAX, "1.18973149535723E4932"},
        {0.00001L, "0.00001"},
        {0.000012345L, "0.000012345"},
        {0.000009999999999999999L, "0.00001"},
        {0.0000099L, "9.9E-6"},
        {1.5e-6L, "1.5E-6"},
        {-1.5e-6L, "-1.5E-6"},
        {1e-100L, "1E-100"},
        {std::numeric_limits<long double>::denorm_min(), "3.64519953188247E-4951"},
    };
    for (const GeneralCase& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatGeneral15(c.value, kPoint), QString::fromLatin1(c.expected));
    }
}

TEST(FormatGeneral15, NonFiniteValuesHaveNames)
{
    const long double inf = std::numeric_limits<long double>::infinity();
    const GeneralCase cases[] = {
        {inf, "INF"}, {-inf, "-INF"}, {std::numeric_limits<long double>::quiet_NaN(), "NAN"}};
    for (const GeneralCase& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatGeneral15(c.value, kPoint), QString::fromLatin1(c.expected));
    }
}

TEST(FormatGeneral15, UsesTheGivenOrLocaleSeparator)
{
    const GeneralCase cases[] = {
        {2.5, "2,5"}, {1.5e-6L, "1,5E-6"}, {0.00001L, "0,00001"}, {-1e20, "-1E20"}};
    for (const GeneralCase& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatGeneral15(c.value, kComma), QString::fromLatin1(c.expected));
    }
    // The expected text is built from the same locale setting that the default argument follows,
    // so the check does not depend on the machine's language.
    EXPECT_EQ(FormatGeneral15(2.5), "2" + QLocale::system().decimalPoint() + "5");
}

// minWidth is a lower bound: shorter text gets spaces on the left, and longer text is not cut, as
// with 1234567.125 in a field of 7.
struct FixedCase {
    long double value;
    int decimals;
    int minWidth;
    const char* expected;
};

TEST(FormatFixed, DecimalsAndRightAlignedField)
{
    // Exact ties go to the even digit: 12.5 gives 12, 2.5 gives 2, and 0.0078125 at six decimals
    // gives 0.007812. A negative count of decimals acts as 0. Zero itself is written without a
    // sign, but -0.0000001 keeps its minus although its digits round to zero.
    const FixedCase cases[] = {
        {0.5, 6, 7, "0.500000"},
        {1, 6, 10, "  1.000000"},
        {0, 6, 7, "0.000000"},
        {-0.0L, 6, 7, "0.000000"},
        {-2.25, 2, 0, "-2.25"},
        {-2.25, 2, 8, "   -2.25"},
        {12.5f, 0, 4, "  12"},
        {1234567.125, 3, 7, "1234567.125"},
        {0.1f, 6, 7, "0.100000"},
        {0.1f, 10, 0, "0.1000000015"},
        {2.0L / 3.0L, 6, 7, "0.666667"},
        {-0.0000001L, 6, 7, "-0.000000"},
        {1e20, 1, 0, "100000000000000000000.0"},
        {5, -3, 0, "5"},
        {2.5, 0, 0, "2"},
        {0.0078125, 6, 0, "0.007812"},
    };
    for (const FixedCase& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatFixed(c.value, c.decimals, c.minWidth, kPoint),
                  QString::fromLatin1(c.expected));
    }
    EXPECT_EQ(FormatFixed(-0.5, 6, 10, kComma), " -0,500000");
    EXPECT_EQ(FormatFixed(0.5, 6, 7), "0" + QLocale::system().decimalPoint() + "500000");
    EXPECT_EQ(FormatFixed(std::numeric_limits<long double>::infinity(), 6, 7), "    INF");
    // LDBL_MAX is about 1.19E4932, so it has 4933 digits before the point; the 7 is the point and
    // six decimals.
    EXPECT_EQ(FormatFixed(LDBL_MAX, 6, 0, kPoint).size(), 4933 + 7);
}

struct RealCase {
    const char* text;
    std::optional<long double> expected;
};

TEST(TextToReal, AcceptsSignDigitsSeparatorExponent)
{
    // Blanks are accepted around the number but not inside it, and both mantissa and exponent need
    // at least one digit: "5." and ".5" pass, "." and "1e+" do not. Too small and too large
    // differ: 1e-5000 becomes 0, 1e5000 is refused.
    const RealCase cases[] = {
        {"2.5", 2.5L},
        {"-3", -3.0L},
        {"+1.5", 1.5L},
        {"1E3", 1000.0L},
        {"1e3", 1000.0L},
        {"1E+3", 1000.0L},
        {"1.5e-3", 1.5e-3L},
        {"0", 0.0L},
        {"-0", -0.0L},
        {".5", 0.5L},
        {"5.", 5.0L},
        {"  2.5\t", 2.5L},
        {"0.1", 0.1L},
        {"007", 7.0L},
        {"1e-5000", 0.0L},
        {"1.18973149535723E4932", 1.18973149535723E4932L},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {".", std::nullopt},
        {"-.", std::nullopt},
        {"abc", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"e3", std::nullopt},
        {"2,5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1 000", std::nullopt},
        {"- 1", std::nullopt},
        {"--1", std::nullopt},
        {"1e3.5", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e5000", std::nullopt},
        {"2.5x", std::nullopt},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto actual = TextToReal(QString::fromLatin1(c.text), kPoint);
        // A mismatch ends the test here, so the dereferences below run only when both sides hold a
        // value.
        ASSERT_EQ(actual.has_value(), c.expected.has_value()) << testing::PrintToString(actual);
        if (actual) {
            EXPECT_EQ(*actual, *c.expected);
        }
    }
}

TEST(TextToReal, FollowsTheSeparator)
{
    EXPECT_EQ(TextToReal("2,5", kComma), 2.5L);
    EXPECT_EQ(TextToReal("-1,5E2", kComma), -150.0L);
    EXPECT_EQ(TextToReal("2.5", kComma), std::nullopt);
    const QString point = QLocale::system().decimalPoint();
    EXPECT_EQ(TextToReal("2" + point + "5"), 2.5L);
}

TEST(TextToReal, ReadsBackWhatFormatGeneral15Writes)
{
    for (const long double value : {0.1L, -2.5L, 1e20L, 1.5e-6L, 123456.7890625L, 0.00001L}) {
        SCOPED_TRACE(static_cast<double>(value));
        for (const QString& separator : {kPoint, kComma}) {
            const auto back = TextToReal(FormatGeneral15(value, separator), separator);
            ASSERT_TRUE(back.has_value());
            // Compares the texts, not the numbers, because fifteen digits are too few to restore
            // an arbitrary long double exactly.
            EXPECT_EQ(FormatGeneral15(*back, separator), FormatGeneral15(value, separator));
        }
    }
}

struct IntegerCase {
    const char* text;
    std::optional<std::int32_t> expected;
};

TEST(TextToInteger, SignedDecimal32Bit)
{
    // Both ends of the 32-bit range are accepted, and the next value beyond either is refused, not
    // wrapped. 1.0 is refused too, although its value is whole.
    const IntegerCase cases[] = {
        {"0", 0},
        {"12", 12},
        {"-1", -1},
        {"+7", 7},
        {" 42 ", 42},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"1.0", std::nullopt},
        {"2.5", std::nullopt},
        {"abc", std::nullopt},
        {"TRUE", std::nullopt},
        {"1 2", std::nullopt},
        {"- 1", std::nullopt},
        {"0x10", std::nullopt},
        {"$10", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextToInteger(QString::fromLatin1(c.text)), c.expected);
    }
}

} // namespace
} // namespace tv

namespace tv {
namespace {

TEST(ToFloat, RefusesOnlyWhatWouldRoundToInfinity)
{
    // FLT_MAX is 2^128 - 2^104, so this is the midpoint between it and 2^128. Rounding to nearest
    // even sends the midpoint to infinity, which makes it the smallest positive value to refuse;
    // its long double neighbour just below still rounds to FLT_MAX.
    const long double overflow = std::ldexp(1.0L, 128) - std::ldexp(1.0L, 103);
    const struct {
        long double value;
        bool taken;
    } cases[] = {
        {0.0L, true},
        {3.4028235E38L, true},                       // FLT_MAX as usually printed
        {-3.4028235E38L, true},
        {std::nextafter(overflow, 0.0L), true},
        {overflow, false},
        {3.4028236E38L, false},
        {1E39L, false},
        {1E-50L, true},
        {std::numeric_limits<long double>::quiet_NaN(), false},
        {std::numeric_limits<long double>::infinity(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.value));
        const std::optional<float> f = ToFloat(c.value);
        EXPECT_EQ(f.has_value(), c.taken) << testing::PrintToString(f);
        // The accepted inputs beyond 1E38 lie slightly above FLT_MAX in magnitude and must come
        // down to it.
        if (f && std::fabs(c.value) > 1E38L) {
            EXPECT_EQ(std::fabs(*f), std::numeric_limits<float>::max());
        }
    }
}

} // namespace
} // namespace tv

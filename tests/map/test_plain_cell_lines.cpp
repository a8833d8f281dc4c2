// The fast parse of cell lines reads every real as std::from_chars does, bit
// for bit, whether its own short-decimal path or from_chars takes it, and
// refuses what from_chars refuses.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>

#include "map/plain_cell_lines.h"

namespace tv {
namespace {

struct Reading {
    bool taken;
    std::uint32_t bits;
};

// One cell line "1 1 TOKEN", as the fast parse reads it.
Reading FastRead(const std::string& token)
{
    const std::string text = "1 1 " + token + "\n";
    LineBuffer out;
    const PlainRun run =
        ParsePlainLines(text.data(), text.data() + text.size(), GridShape{1, 1, 1}, 1, out);
    if (run.lines != 1)
        return {false, 0};
    return {true, std::bit_cast<std::uint32_t>(out.values[0])};
}

// The same token as from_chars reads it (after the '+' the file format allows).
Reading FromChars(const std::string& token)
{
    const char* begin =
        token.data() + (token.starts_with('+') && token.size() > 1 && token[1] != '-');
    const char* end = token.data() + token.size();
    float value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end)
        return {false, 0};
    return {true, std::bit_cast<std::uint32_t>(value)};
}

void ExpectSameReading(const std::string& token)
{
    SCOPED_TRACE("token " + token);
    const Reading fast = FastRead(token);
    const Reading exact = FromChars(token);
    EXPECT_EQ(fast.taken, exact.taken);
    EXPECT_EQ(fast.bits, exact.bits);
}

TEST(PlainCellLines, RealsReadAsFromCharsReadsThem)
{
    const char* const tokens[] = {
        "0",
        "-0",
        "+0",
        "0.0",
        "-0.000",
        "5.",
        "-5.",
        ".5",
        "-.5",
        "+.5",
        "+7",
        "007.50",
        // Seven digits in all: the most the short path takes.
        "9999999",
        "-9999999",
        "999.9999",
        "0.123456",
        "1234567",
        "1.234567",
        "8388609",
        "16777215",
        // Past it: from_chars alone.
        "16777217",
        "99999999",
        "0.12345678",
        "123456.78",
        "0.00000001",
        "00000001",
        // Halfway cases and decimals that no float holds.
        "0.1",
        "0.3",
        "0.7",
        "2.675",
        "1.0000001",
        "3.4028235e38",
        "1.17549435e-38",
        "1e3",
        "2.5E-3",
        ".5e+2",
        "1e-50",
        "-1e-60",
        "1e39",
        // Not numbers, or not ending at a blank.
        ".",
        "-.",
        "1.2.3",
        "5x",
        "1e",
        "--1",
        "+-1",
    };
    for (const char* token : tokens)
        ExpectSameReading(token);
}

TEST(PlainCellLines, RandomShortDecimalsReadAsFromCharsReadsThem)
{
    std::mt19937_64 random(20261229);
    std::uniform_int_distribution<int> digitCount(1, 9);
    std::uniform_int_distribution<int> digit(0, 9);
    for (int n = 0; n < 200000; ++n) {
        const int digits = digitCount(random);
        std::string token;
        if (random() % 4 == 0)
            token += '-';
        const int point = static_cast<int>(random() % (digits + 2)); // digits + 1: none
        for (int i = 0; i < digits; ++i) {
            if (i == point)
                token += '.';
            token += static_cast<char>('0' + digit(random));
        }
        if (point == digits)
            token += '.';
        ExpectSameReading(token);
        if (HasFailure())
            return;
    }
}

} // namespace
} // namespace tv

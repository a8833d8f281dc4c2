/*
 * Checks four independent text rules: cutting to a length, upper-casing ASCII letters, reading a
 * float, and taking the file name off a path. They share no state, and all but the upper-casing
 * run through a table of inputs and expected results.
 */
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "platform/text_rules.h"
#include "test_printers.h"


namespace tv {
namespace {

TEST(CutToLength, KeepsWholeCharacters)
{
    const QString map = QString::fromUtf8("\xF0\x9F\x97\xBA");   // one character, two UTF-16 units
    // Lengths count UTF-16 units. "abcd" plus the pair is 6 units, and a cut at 5 would leave half
    // a pair, so the result is only 4 long; "abc" plus the pair is exactly 5 and stays whole.
    const struct {
        const char* name;
        QString text;
        int length;
        QString expected;
    } cases[] = {
        {"short text untouched", QStringLiteral("abc"), 5, QStringLiteral("abc")},
        {"exact length untouched", QStringLiteral("abcde"), 5, QStringLiteral("abcde")},
        {"cut", QStringLiteral("abcdef"), 5, QStringLiteral("abcde")},
        {"pair cut in half is dropped", QStringLiteral("abcd") + map, 5, QStringLiteral("abcd")},
        {"pair that fits is kept", QStringLiteral("abc") + map, 5, QStringLiteral("abc") + map},
        {"nothing", QStringLiteral("abc"), 0, QString()},
        {"the stored length", QString(300, u'x'), kMaxTextLength, QString(255, u'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CutToLength(c.text, c.length), c.expected);
    }
}

TEST(UpperAscii, ChangesOnlyLettersAToZ)
{
    // The brace comes right after z in ASCII, so it catches a range that runs one too far.
    EXPECT_EQ(UpperAscii(QString::fromUtf8("abz AZ 09 é ß {")), QString::fromUtf8("ABZ AZ 09 é ß {"));
    // The Kelvin sign and the dotless i fold to K and I under Unicode rules; here they stay.
    EXPECT_EQ(UpperAscii(QString::fromUtf8("\xE2\x84\xAA \xC4\xB1")), QString::fromUtf8("\xE2\x84\xAA \xC4\xB1"));
}

TEST(TextToFloat, TakesOnlyNumbersThatFitAFloat)
{
    // The float range decides, not the spelling: 3.4028235E38 rounds to the largest float and 1E39
    // is refused, while 1E-50 is too small for a float and becomes 0.
    const struct {
        const char* text;
        std::optional<float> expected;
    } cases[] = {
        {"2.5", 2.5f},
        {" -1E3 ", -1000.0f},
        {"3.4028235E38", std::numeric_limits<float>::max()},
        {"1E39", std::nullopt},
        {"-1E39", std::nullopt},
        {"1E-50", 0.0f},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"1,5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextToFloat(QString::fromLatin1(c.text)), c.expected);
    }
}

TEST(FileNamePart, IsTheTextAfterTheLastSlash)
{
    // Without a slash the whole text is the name, and a path ending in a slash has an empty one.
    // Dots play no part, as maps.1/out shows.
    const struct {
        const char* path;
        const char* part;
    } cases[] = {
        {"/data/survey.txt", "survey.txt"},
        {"survey.txt", "survey.txt"},
        {"maps.1/out", "out"},
        {"/data/", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileNamePart(QString::fromLatin1(c.path)), QString::fromLatin1(c.part));
    }
}

} // namespace
} // namespace tv

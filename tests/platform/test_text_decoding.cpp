/*
 * Checks that TextOfBytes reads bytes as UTF-8, or as Latin-1 when they are not UTF-8.
 */
#include <gtest/gtest.h>

#include "platform/text_decoding.h"

namespace tv {
namespace {

TEST(TextOfBytes, TakesUtf8AndFallsBackToLatin1)
{
    // E9 followed by r cannot be UTF-8, so that input is read as Latin-1. C3 or E2 82 at the very
    // end only lacks its remaining bytes; it is dropped and causes no fallback.
    const struct {
        const char* name;
        std::string bytes;
        QString text;
    } cases[] = {
        {"plain ASCII", "Depth", QStringLiteral("Depth")},
        {"UTF-8", "Temp\xC3\xA9rature", QStringLiteral("Temp\u00E9rature")},
        {"Latin-1 byte", "Temp\xE9rature", QStringLiteral("Temp\u00E9rature")},
        {"UTF-8 cut inside a character", "Temp\xC3", QStringLiteral("Temp")},
        {"three-byte character cut after two", "1 \xE2\x82", QStringLiteral("1 ")},
        {"whole three-byte character", "1 \xE2\x82\xAC", QStringLiteral("1 \u20AC")},
        {"empty", "", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextOfBytes(c.bytes), c.text);
    }
}

} // namespace
} // namespace tv

/*
 * Checks the exact bytes made for the terminal, both for whole lines and for the progress line
 * that is redrawn in place. Control characters in the text come out as visible \x escapes, so only
 * the sequences the program adds itself can act on the terminal.
 */
#include <QString>
#include <gtest/gtest.h>

#include "platform/console.h"

namespace tv {
namespace {

TEST(Console, LinesAreTheTextAndANewline)
{
    const struct {
        const char* name;
        QString text;
        QByteArray line;
    } cases[] = {
        {"plain", "Error: Cannot create file a.bmp", "Error: Cannot create file a.bmp\n"},
        {"empty", "", "\n"},
        {"UTF-8", QString::fromUtf8("Quick Note: M\xC3\xBC" "ller"), "Quick Note: M\xC3\xBCller\n"},
        {"a NUL shown escaped", QStringLiteral("before") + QChar(0) + QStringLiteral("after"), "before\\x00after\n"},
        {"a line feed kept", "two\nlines", "two\nlines\n"},
        {"an escape shown", "x\x1b[2J", "x\\x1b[2J\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConsoleLine(c.text), c.line);
    }
    EXPECT_EQ(ConsoleLine(ProgramLine("cannot open /tmp/a.txt")), "tessaview: cannot open /tmp/a.txt\n");
    // Only the line feed inside the text is escaped; the one that ends the line stays real.
    EXPECT_EQ(ConsoleLine("a\nb", LineBreaks::Escaped), "a\\x0ab\n");
}

TEST(Console, TheProgressLineOverwritesItself)
{
    EXPECT_EQ(ProgressText(1, 3, "/data/a.txt"), "\rfile 1 of 3: /data/a.txt\x1b[K");
    // The carriage return goes back to the line's start and the closing erase sequence clears what
    // a longer earlier name left behind. These counts do not fit in 32 bits.
    EXPECT_EQ(ProgressText(9999999999LL, 10000000000LL, "b"), "\rfile 9999999999 of 10000000000: b\x1b[K");
    EXPECT_EQ(ProgressText(2, 2, ""), "\rfile 2 of 2: \x1b[K");
    // A name's own escape is shown, never sent.
    EXPECT_EQ(ProgressText(1, 2, "a\x1b[2J"), "\rfile 1 of 2: a\\x1b[2J\x1b[K");
}

} // namespace
} // namespace tv

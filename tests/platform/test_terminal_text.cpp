#include "platform/terminal_text.h"

#include <gtest/gtest.h>

#include "platform/file_names.h"
#include "test_printers.h"

namespace tv {
namespace {

TEST(TerminalText, ControlCharactersAreShownEscaped)
{
    // A kept byte of a file name is shown as its own value, \xe9, while the lone surrogate 0xD800
    // turns into U+FFFD. Backslashes are not escaped, so a typed \x1b and an escaped ESC look
    // alike and the output cannot be turned back into the input.
    const struct {
        const char* name;
        QString text;
        QString escaped;      // line breaks escaped
        QString kept;         // line breaks kept
    } cases[] = {
        {"plain text", "grid.txt", "grid.txt", "grid.txt"},
        {"an escape sequence", "a\x1b]0;title\x07z", "a\\x1b]0;title\\x07z", "a\\x1b]0;title\\x07z"},
        {"clear screen", "\x1b[2J", "\\x1b[2J", "\\x1b[2J"},
        {"NUL and DEL", QString(QChar(0)) + "\x7f", "\\x00\\x7f", "\\x00\\x7f"},
        {"carriage return and tab", "a\rb\tc", "a\\x0db\\x09c", "a\\x0db\\x09c"},
        {"line feed", "one\ntwo", "one\\x0atwo", "one\ntwo"},
        {"C1 control sequence introducer", QString(QChar(0x9B)) + "2J", "\\u009b2J", "\\u009b2J"},
        {"C1 range ends", QString(QChar(0x80)) + QChar(0x9F), "\\u0080\\u009f", "\\u0080\\u009f"},
        {"letters just past C1 stay", QString::fromUtf8("\u00a0\u00e9\u20ac"), QString::fromUtf8("\u00a0\u00e9\u20ac"),
         QString::fromUtf8("\u00a0\u00e9\u20ac")},
        {"a pair of surrogates stays", QString::fromUtf8("\U0001F600"), QString::fromUtf8("\U0001F600"),
         QString::fromUtf8("\U0001F600")},
        {"a kept byte of a name", FileNameText("caf\xE9\x9B"), "caf\\xe9\\x9b", "caf\\xe9\\x9b"},
        {"another lone surrogate", QString(QChar(0xD800)) + "x", QString::fromUtf8("\uFFFDx"),
         QString::fromUtf8("\uFFFDx")},
        {"a backslash stays", "a\\x1b", "a\\x1b", "a\\x1b"},
        {"empty", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TerminalText(c.text), c.escaped);
        EXPECT_EQ(TerminalText(c.text, LineBreaks::Kept), c.kept);
        EXPECT_EQ(TerminalBytes(c.text), c.escaped.toLocal8Bit());
    }
}

// Whatever the text, nothing a terminal acts on gets through.
TEST(TerminalText, NoControlByteIsLeft)
{
    QString every;
    for (char16_t unit = 0; unit < 0x100; ++unit)
        every += QChar(unit);
    // Lone low surrogates U+DC80 to U+DCFF, with the byte in the low eight bits: 0x9B gives
    // U+DC9B.
    for (int byte = 0x80; byte < 0x100; ++byte)
        every += QChar(char16_t(0xDC00 + byte));
    const QByteArray bytes = TerminalBytes(every);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // A line feed fails here too, because TerminalBytes escapes line breaks.
        EXPECT_FALSE(b < 0x20 || b == 0x7F) << "byte " << int(b) << " at " << i;
        // C1 controls in UTF-8 are C2 80 .. C2 9F.
        if (b == 0xC2 && i + 1 < bytes.size()) {
            // C2 also leads U+00A0 to U+00BF, which may pass, so the second byte decides: C2 9B
            // fails, C2 A9 does not.
            const auto next = static_cast<unsigned char>(bytes[i + 1]);
            EXPECT_FALSE(next >= 0x80 && next <= 0x9F) << "C1 control at " << i;
        }
    }
}

} // namespace
} // namespace tv

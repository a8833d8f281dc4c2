/*
 * Checks the INI code byte by byte. Parsing gives a list of lines, each holding its text, its
 * terminator and a kind, and serializing must turn that list back into the same bytes. SetIniValue
 * changes a parsed document in place, and FindIniValue has to read the value back from it, both
 * directly and after another round of serializing and parsing.
 */
#include "platform/ini_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tv {
namespace {

std::string Shown(const QByteArray& bytes)
{
    std::string out;
    for (const char c : bytes)
        out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// Splitting into lines and joining them again gives back every byte.
TEST(IniText, SplitAndJoinKeepEveryByte)
{
    // The NUL case passes its length, 9, because a plain literal would stop at the NUL.
    const QByteArray contents[] = {
        "",
        "\xEF\xBB\xBF",
        "\xEF\xBB\xBF\r",
        "[a]\nx=1\n",
        "[a]\r\nx=1\r\n",
        "[a]\rx=1\r",
        "[a]\rx=1",
        "\r\r\n\n\r",
        "x=1\n\r",
        QByteArray("[a]\nk=\0v\n", 9),
        "  [a] ; c\n\t k \t= v \t\n",
    };
    for (const QByteArray& content : contents) {
        SCOPED_TRACE(Shown(content));
        EXPECT_EQ(SerializeIniText(ParseIniText(content)), content);
    }
}

TEST(IniText, LineEnds)
{
    // CR LF is one terminator but LF CR is two, so \n\r ends y=2 and then an empty line. The
    // closing z has no line end, which gives it an empty terminator.
    const IniText ini = ParseIniText("[a]\r\rx=1\r\ny=2\n\rz");
    const struct {
        const char* text;
        const char* terminator;
        IniLineKind kind;
    } expected[] = {
        {"[a]", "\r", IniLineKind::Section}, {"", "\r", IniLineKind::Other},
        {"x=1", "\r\n", IniLineKind::Entry}, {"y=2", "\n", IniLineKind::Entry},
        {"", "\r", IniLineKind::Other},      {"z", "", IniLineKind::Other},
    };
    // Stops on a wrong count, since the loop indexes expected with the parsed line number.
    ASSERT_EQ(ini.lines.size(), std::size(expected));
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ini.lines[i].text, expected[i].text);
        EXPECT_EQ(ini.lines[i].terminator, expected[i].terminator);
        EXPECT_EQ(ini.lines[i].kind, expected[i].kind);
    }
}

// What SetIniValue stores, FindIniValue gives back, whatever the bytes.
TEST(IniText, StoredValuesComeBack)
{
    const QByteArray values[] = {
        "", " ", "\t", "a ", " a", "\"", "\"\"", "\"a\"", "\" a \"", "a\"b\"", "\xEF\xBB\xBF",
        "\xEF\xBB\xBF\"x\"", "'", "''", "'a'", "' a '", "'\"a\"'", "'a\"", "\xFF\xFE", "=", ";", "[b]", QByteArray("\0", 1),
    };
    for (const QByteArray& value : values) {
        SCOPED_TRACE(Shown(value));
        IniText ini = ParseIniText("[a]\nk = old\n");
        EXPECT_TRUE(SetIniValue(ini, "a", "k", value));
        // Section and key are found whatever their case, so A and K must reach the same entry.
        EXPECT_EQ(FindIniValue(ini, "A", "K"), value);
        EXPECT_FALSE(SetIniValue(ini, "a", "k", value)) << "the same value again changes nothing";
        EXPECT_EQ(FindIniValue(ParseIniText(SerializeIniText(ini)), "a", "k"), value);
    }
}

} // namespace
} // namespace tv

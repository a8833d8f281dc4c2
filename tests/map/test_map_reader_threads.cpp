// The same model and message on any number of threads, with chunk and block
// boundaries everywhere.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "map/map_reader.h"
#include "map_reader_test_support.h"

namespace tv {
namespace {

using namespace tv::test;

// The text with its cell line for column c, row r changed by `edit`.
std::string EditCell(const std::string& text, int c, int r,
                     const std::function<std::string(const std::string&)>& edit)
{
    // The line feed in front makes the match start at a line's beginning, so "1 3 " is not found
    // inside "11 3 ". The search begins at the header's closing 2E+2, not after it, because that
    // line's feed is the one before the first cell line. The cell must be in the text: a failed
    // find gives npos + 1, which is 0, and the edit would fall on the first header line.
    const std::string start = "\n" + std::to_string(c) + " " + std::to_string(r) + " ";
    const std::size_t at = text.find(start, text.find("2E+2\n")) + 1;
    // The end lies past the line feed, so `edit` receives the line with its feed and must return
    // one if the next line is to stay separate.
    const std::size_t end = text.find('\n', at) + 1;
    return text.substr(0, at) + edit(text.substr(at, end - at)) + text.substr(end);
}

std::string InCellLines(const std::string& text, const std::string& from, const std::string& to)
{
    // 5 is the length of "2E+2" and its line feed. The cut falls after that feed, so a replacement
    // of "\n" leaves the header alone and starts with the feed that ends the first cell line.
    const std::size_t cells = text.find("2E+2\n") + 5;
    return text.substr(0, cells) + Replace(text.substr(cells), from, to);
}

TEST(MapReaderThreads, MutatedFilesReadTheSameEveryWay)
{
    const std::string grid = GridFile();
    const auto line = [&](int c, int r) { return EditCell(grid, c, r, [](const std::string& l) { return l; }); };
    // An edit that changes nothing must give back the same text, which shows that EditCell cuts
    // and joins without losing a byte before the cases rely on it.
    ASSERT_EQ(line(2, 3), grid);
    const auto cell = [&](int c, int r, std::string replacement) {
        return EditCell(grid, c, r, [&](const std::string&) { return replacement; });
    };
    // The line's own feed is dropped before the tail is added, so the tail continues the cell's
    // line until it brings a feed itself.
    const auto append = [&](int c, int r, std::string tail) {
        return EditCell(grid, c, r, [&](const std::string& l) { return l.substr(0, l.size() - 1) + tail; });
    };
    // `ok` is what the sequential reading must say, so a text refused by mistake in every way
    // still fails. With 30 cell lines in the grid, a count of 28 or 12 stops before the end and 31
    // runs past it. Texts with a NUL give their length, as a literal alone would end there: "2 3 6
    // 1 2 x", the NUL and the feed make 13. Some literals are split after an escape because "\0"
    // followed by 25 would be read as the single octal escape \025.
    const struct {
        const char* name;
        std::string text;
        bool ok;
    } cases[] = {
        {"as written", grid, true},
        {"CR LF", Replace(grid, "\n", "\r\n"), true},
        {"bare CR and vertical tab between numbers", cell(3, 2, "3\r2\x0b" "1 2 3\n"), true},
        {"blank lines between cell lines", InCellLines(grid, "\n", "\n\n \t\n"), true},
        {"tabs and runs of blanks", InCellLines(grid, " ", " \t  "), true},
        {"blanks before each line", InCellLines(grid, "\n", "\n   "), true},
        {"signs", cell(4, 4, "+4 +4 -0 +0.5 -.5\n"), true},
        {"exponents", cell(5, 1, "5 1 1e1 2.5E-3 .5e+2\n"), true},
        {"tiny values round to zero", cell(1, 5, "1 5 1e-50 -1e-60 4\n"), true},
        {"leading zeros, also ten digits", cell(6, 2, "0006 0000000002 1 2 3\n"), true},
        {"a cell line spread over lines", cell(2, 2, "2\n2\n\n7\n8 9\n"), true},
        {"a short cell line takes the next line's numbers", cell(3, 3, "3 3 1 2\n"), false},
        {"short lines throughout", InCellLines(grid, "\n", " 7\n"), true},
        {"long cell lines", InCellLines(grid, "\n", " 9 9 9 9\n"), true},
        {"trailing text", InCellLines(grid, "\n", " junk ,,, 3,5\n"), true},
        {"a value longer than a block", cell(2, 4, "2 4 " + std::string(300, '0') + "1.5 2 3\n"), true},
        {"repeated cells, near and far", append(1, 1, "\n1 1 5 5 5\n3 4 6 6 6") + "1 1 7 7 7\n", true},
        {"repeated cells with a small count", Replace(grid, "30 3 6 5", "28 3 6 5") + "", true},
        {"count short of the lines: the rest is never read", Replace(grid, "30 3 6 5", "12 3 6 5") + "x,y", true},
        {"count short of the lines: a NUL in the rest is never read", Replace(grid, "30 3 6 5", "12 3 6 5") + std::string("x\0y", 3), true},
        {"count beyond the lines: the file ends early", Replace(grid, "30 3 6 5", "31 3 6 5"), false},
        {"the file ends inside a cell line", grid.substr(0, grid.size() - 9), true},
        {"no line feed at the end", grid.substr(0, grid.size() - 1), true},
        {"blanks after the last line", grid + "\n\n   \n", true},
        {"nan", cell(4, 2, "4 2 1 nan 3\n"), false},
        {"inf", cell(4, 2, "4 2 inf 2 3\n"), false},
        {"comma decimal", cell(5, 5, "5 5 1 2,5 3\n"), false},
        {"real beyond the float range", cell(2, 5, "2 5 1 2 -3e39\n"), false},
        {"column beyond 32 bits", cell(2, 5, "99999999999 5 1 2 3\n"), false},
        {"column 0", cell(1, 3, "0 3 1 2 3\n"), false},
        {"row beyond the grid", cell(6, 5, "6 6 1 2 3\n"), false},
        {"negative column", cell(6, 5, "-6 5 1 2 3\n"), false},
        {"plus and minus", cell(6, 5, "6 5 +-1 2 3\n"), false},
        {"decimal point in a row", cell(6, 5, "6 5.0 1 2 3\n"), false},
        {"NUL inside a number", cell(2, 3, std::string("2 3 6.\0" "25 1 2\n", 14)), false},
        {"NUL in trailing text", cell(2, 3, std::string("2 3 6 1 2 x\0\n", 13)), false},
        {"NUL in a name", Replace(grid, "Sea level", std::string("Sea\0level", 9)), false},
        {"NUL after the name's 35 bytes", Replace(grid, "1 Depth", "1 Depth" + std::string(40, ' ') + std::string(1, '\0')), false},
        {"NUL between header numbers", Replace(grid, "30 3 6 5", std::string("30 3\0 6 5", 9)), false},
        {"NUL after the last cell line is never read", grid + std::string("\0\0", 2), true},
        {"NUL in the rest of the last cell line", grid.substr(0, grid.size() - 1) + std::string(" x\0\n", 4), false},
        // A block ends between the column and the row: the fault is on the column's line.
        {"column 0, its row blocks later", cell(1, 3, "0" + std::string(150, '\n') + "3 1 2 3\n"), false},
        {"the file ends blocks after a column",
         Replace(grid, "30 3 6 5", "31 3 6 5") + "7" + std::string(150, '\n'), false},
        {"header counts lines apart", Replace(grid, "30 3 6 5", "30\n3" + std::string(150, '\n') + "6 0"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MapReadResult want = ParseMapData(c.text, "grid.txt", Sequential());
        EXPECT_EQ(want.status == MapReadStatus::Ok, c.ok) << want.error;
        ExpectSameEveryWay(c.text);
    }
}

TEST(MapReaderThreads, NulBytesAreRefusedAtTheirLine)
{
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {Replace(kExample, "4.0 12.5", std::string("6.\0" "25", 5)),
         "grid.txt, line 7: the line holds a NUL byte, which a text file never does"},
        {Replace(kExample, "Depth", std::string("De\0pth", 6)),
         "grid.txt, line 2: the line holds a NUL byte, which a text file never does"},
        {Replace(kExample, "25.5 120\n1 1", std::string("25.5 120 \0\n1 1", 14)),
         "grid.txt, line 5: the line holds a NUL byte, which a text file never does"},
        {Replace(kExample, "3 1 4.5 15\n", "3 1 4.5 15" + std::string(20000, '\n') + std::string("\0", 1)),
         "grid.txt, line 20008: the line holds a NUL byte, which a text file never does"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const MapReadResult result = ParseMapData(c.text, "grid.txt", Sequential());
        EXPECT_EQ(result.status, MapReadStatus::Malformed);
        EXPECT_EQ(result.error, c.error);
        ExpectSameEveryWay(c.text);
    }
}

// Random edits of a small file, the same seed every run.
TEST(MapReaderThreads, RandomMutationsReadTheSameEveryWay)
{
    const std::string grid = GridFile();
    // The length 26 keeps the NUL and all that follows it; without it the string would end after
    // six characters. The line feed is listed three times, so it is drawn three times as often as
    // any other character.
    const std::string alphabet = std::string(" \t\r\n\n\n\0+-.eE0123456789nix,", 26);
    std::mt19937 random(20240611);
    // Gives an index from 0 to n - 1. n must not be 0, since n - 1 would wrap to the largest size;
    // this is why the edit loop stops once the text is empty.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const MapReadOptions ways[] = {Way(4, 3, 0), Way(3, 11, 64), Way(6, 1, 0)};
    int ok = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = grid;
        // One to four edits, each made on the result of the one before.
        for (std::size_t edits = 1 + pick(4); edits > 0 && !text.empty(); --edits) {
            const std::size_t at = pick(text.size());
            switch (pick(5)) {
            case 0: text.insert(at, 1, alphabet[pick(alphabet.size())]); break;
            case 1: text.erase(at, 1); break;
            case 2: text[at] = alphabet[pick(alphabet.size())]; break;
            case 3: {   // a line copied elsewhere: repeated cells
                // With no line feed before `at`, npos + 1 gives 0, the start of the first line. If
                // `at` is itself on a line feed, `from` is one past `to`, the length below comes
                // to 0 and the copy is empty.
                const std::size_t from = text.rfind('\n', at) + 1;
                const std::size_t to = text.find('\n', at);
                const std::string copy = text.substr(from, to == std::string::npos ? std::string::npos : to - from + 1);
                // The copy goes in after the next line feed, thus at the start of a line, or at
                // the very front when no feed follows.
                text.insert(text.find('\n', pick(text.size())) + 1, copy);
                break;
            }
            // Cuts the text off at a random place; `at` can be 0, which leaves it empty.
            default: text.resize(at); break;
            }
        }
        const MapReadResult want = ParseMapData(text, "grid.txt", Sequential());
        ok += want.status == MapReadStatus::Ok;
        for (const MapReadOptions& way : ways) {
            const MapReadResult got = ParseMapData(text, "grid.txt", way);
            // Plain comparisons decide first, so the trace with the whole text is built only for a
            // reading that differs. Values are compared by their bits, so 0 and -0 count as
            // different.
            if (got.status != want.status || got.error != want.error || got.model.Cells != want.model.Cells ||
                Bits(std::vector<float>(got.model.Values.begin(), got.model.Values.end())) !=
                    Bits(std::vector<float>(want.model.Values.begin(), want.model.Values.end())) ||
                got.model.CellRows != want.model.CellRows || got.model.CellColumns != want.model.CellColumns) {
                SCOPED_TRACE("round " + std::to_string(round) + ", text:\n" + text);
                ExpectSameRead(want, got);
                // The first difference ends the test, so the output shows one text and not
                // thousands.
                return;
            }
        }
    }
    // Enough of the edits must leave a good file for the models to be compared.
    EXPECT_GT(ok, 300);
}

TEST(MapReaderThreads, ThreadCountComesFromTheEnvironment)
{
    const char* saved = std::getenv("TESSAVIEW_THREADS");
    // The value is copied at once, because the pointer from getenv may no longer hold after the
    // variable is changed. Later `saved` serves only to tell whether the variable was set.
    const std::string keep = saved ? saved : "";
    ::unsetenv("TESSAVIEW_THREADS");
    // With the variable unset this is the machine's own default, which the values that are not
    // accepted must fall back to.
    const int cores = DefaultReadThreads();
    EXPECT_GE(cores, 1);
    // Whole numbers from 1 to 256 are taken as they stand. 0, -2 and 257 fall outside, and "4x"
    // and " 4" show that a number with anything before or after it is not read in part.
    const struct {
        const char* value;
        int threads;
    } cases[] = {
        {"1", 1}, {"4", 4}, {"256", 256}, {"0", cores}, {"-2", cores}, {"257", cores},
        {"4x", cores}, {" 4", cores}, {"", cores}, {"many", cores},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ::setenv("TESSAVIEW_THREADS", c.value, 1);
        // The variable changes before each call within one process, so a count remembered from the
        // first call would fail here.
        EXPECT_EQ(DefaultReadThreads(), c.threads);
    }
    // A variable that was unset is removed again, not set to an empty string, so later tests find
    // the environment as it was.
    if (saved)
        ::setenv("TESSAVIEW_THREADS", keep.c_str(), 1);
    else
        ::unsetenv("TESSAVIEW_THREADS");
}

} // namespace
} // namespace tv

// The line after a batch note: the items a file has, the scales there are.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "batch/batch_options.h"
#include "batch/note_hints.h"
#include "map/map_reader.h"
#include "map/perceptual_scales.h"
#include "support/example_data.h"

namespace tv {
namespace {

// A model with `count` items named "item 1" ...
MapModel ModelWithItems(int count)
{
    // Builds the smallest file that parses: a header, one name per item, two lines with one zero
    // per item, and a single cell. For a count of 2 the lines after the names are " 0 0", " 0 0"
    // and "1 1 0 0".
    std::string text = std::to_string(1) + " " + std::to_string(count) + " 1 1\n";
    for (int n = 1; n <= count; ++n)
        text += std::to_string(n) + " item " + std::to_string(n) + "\n";
    std::string values;
    for (int n = 1; n <= count; ++n)
        values += " 0";
    text += values + "\n" + values + "\n1 1" + values + "\n";
    MapReadResult read = ParseMapData(text, "many.txt");
    EXPECT_EQ(read.status, MapReadStatus::Ok) << read.error;
    return std::move(read.model);
}

// Only the part of the option before the comma is quoted back, so "SALINITY,90%" is reported as
// "SALINITY". A single item takes the singular "item".
TEST(MapNotFoundHint, NamesWhatWasAskedAndTheItems)
{
    const MapModel example = ParseMapData(ExampleMapText(), "small.txt").model;
    EXPECT_EQ(MapNotFoundHint("SALINITY,90%", example, "data/small.txt"),
              "MAP= asks for \"SALINITY\"; data/small.txt has 2 items: \"Depth\", \"Temperature\"");
    EXPECT_EQ(MapNotFoundHint("X,5%", ModelWithItems(1), "one.txt"),
              "MAP= asks for \"X\"; one.txt has 1 item: \"item 1\"");

    // Twenty are listed; the rest are counted, and --items named for them.
    QStringList twenty;
    for (int n = 1; n <= 20; ++n)
        twenty << QStringLiteral("\"item %1\"").arg(n);
    // Twenty items is the last count without a tail, and 21 gives "1 more". The file name stands
    // bare at the start of the sentence but is quoted for the shell inside the command, so that
    // the command can be pasted.
    const struct {
        int count;
        QString fileName;
        QString end;
    } cases[] = {
        {20, "many.txt", ""},
        {21, "many.txt", " ... and 1 more; tessaview --items many.txt lists them"},
        {100, "my grids/many.txt",
         " ... and 80 more; tessaview --items 'my grids/many.txt' lists them"},
        {25, "NETCDF:\"c.nc\":pr",
         " ... and 5 more; tessaview --items 'NETCDF:\"c.nc\":pr' lists them"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(MapNotFoundHint("WIND,90%", ModelWithItems(c.count), c.fileName),
                  QStringLiteral("MAP= asks for \"WIND\"; %1 has %2 items: %3%4")
                      .arg(c.fileName)
                      .arg(c.count)
                      .arg(twenty.join(", "), c.end));
    }
}

// With no limit given every scale is listed, all 25 of them, so the cut at twenty items does not
// apply to scales. Scale numbers start at 1.
TEST(ColorNotFoundHint, ListsEveryScaleName)
{
    const QString hint = ColorNotFoundHint("RAINBOW");
    EXPECT_TRUE(
        hint.startsWith("COLOR= asks for \"RAINBOW\"; the scales are RedShade, YellowShade, "))
        << hint.toStdString();
    EXPECT_TRUE(hint.endsWith(", Turbo, CoolWarm")) << hint.toStdString();
    for (int j = 1; j <= kAllColorScaleCount; ++j)
        EXPECT_TRUE(hint.contains(QString::fromLatin1(ScaleName(j)))) << ScaleName(j);
}

TEST(HintFor, GivesTheWholeLineAndANoteThatFitsItsDialog)
{
    const MapModel example = ParseMapData(ExampleMapText(), "small.txt").model;
    const MapModel many = ModelWithItems(25);
    // HintFor gets all the options and picks the one that belongs to the note, so both are set to
    // values that are not found.
    BatchOptionTexts options;
    options[MAP] = "WIND,90%";
    options[COLOR] = "RAINBOW";

    // Short enough: the dialog shows the line whole.
    const NoteHint small = HintFor(MapNotFoundNote, options, example, "small.txt");
    EXPECT_EQ(small.Line, MapNotFoundHint("WIND,90%", example, "small.txt"));
    EXPECT_EQ(small.Note, MapNotFoundNote + "\n" + small.Line);

    // Too long: the dialog lists as many names as fit and counts the rest.
    const struct {
        const char* name;
        QString note;
        const MapModel* model;
        QString line;
        // Rebuilds the hint with at most k names, which lets the loop below find out how many
        // HintFor chose to show.
        std::function<QString(int)> fitted;
    } cases[] = {
        {"map items", MapNotFoundNote, &many, MapNotFoundHint("WIND,90%", many, "many.txt"),
         [&](int k) { return MapNotFoundHint("WIND,90%", many, "many.txt", k); }},
        {"colour scales", ColorNotFoundNote, &example, ColorNotFoundHint("RAINBOW"),
         [](int k) { return ColorNotFoundHint("RAINBOW", k); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NoteHint hint = HintFor(c.note, options, *c.model, "many.txt");
        EXPECT_EQ(hint.Line, c.line);
        // Makes sure the full line really is too long, or the case would test nothing. The 1 is
        // the line break between note and hint.
        EXPECT_GT(c.note.size() + 1 + hint.Line.size(), kNoteTextLength);
        EXPECT_LE(hint.Note.size(), kNoteTextLength);
        // Tries each possible number of names until the text matches; -1 stays if none does. Going
        // up to 25 covers both the 25 items and the 25 scales.
        int listed = -1;
        for (int k = 0; k <= 25; ++k)
            if (hint.Note == c.note + "\n" + c.fitted(k))
                listed = k;
        ASSERT_GT(listed, 0) << hint.Note.toStdString();
        // One more name would not fit, so the note shows as many as it can and not merely some
        // that fit.
        EXPECT_GT(c.note.size() + 1 + c.fitted(listed + 1).size(), kNoteTextLength);
        EXPECT_TRUE(hint.Note.contains(" more; tessaview --")) << hint.Note.toStdString();
    }
    // Three names shown and 22 counted make up the 25 scales.
    EXPECT_TRUE(ColorNotFoundHint("RAINBOW", 3)
                    .endsWith("RedShade, YellowShade, GreenShade ... and 22 more; "
                              "tessaview --help lists them"));

    // A file name too long for any list: the note keeps its words alone.
    const QString longName(250, u'x');
    // The example has just two items, so it is the 250 characters of the file name that fill the
    // note. The full line still carries the name.
    const NoteHint tooLong = HintFor(MapNotFoundNote, options, example, longName);
    EXPECT_EQ(tooLong.Note, MapNotFoundNote);
    EXPECT_TRUE(tooLong.Line.contains(longName));

    // These notes have no list to offer, so the line is empty and the note comes back without a
    // trailing line break.
    for (const QString* note :
         {&PixelOutOfRangeNote, &RangeNotNumbersNote, &NoDataColorNote, &FileNotFoundNote}) {
        const NoteHint none = HintFor(*note, options, example, "small.txt");
        EXPECT_EQ(none.Line, "");
        EXPECT_EQ(none.Note, *note);
    }
}

// Single quotes stop every expansion, but cannot hold a single quote: it's becomes 'it'\''s',
// which closes, adds an escaped quote and opens again. An empty text needs '' or the argument
// would vanish.
TEST(ShellWord, QuotesOnlyWhatAShellWouldChange)
{
    const struct {
        QString text, word;
    } cases[] = {
        {"grid.txt", "grid.txt"},
        {"/data/run-1/a_b+c,d:e=f@g%h.nc", "/data/run-1/a_b+c,d:e=f@g%h.nc"},
        {"my grid.txt", "'my grid.txt'"},
        {"it's.txt", "'it'\\''s.txt'"},
        {"$HOME*.txt", "'$HOME*.txt'"},
        {"", "''"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShellWord(c.text), c.word) << c.text.toStdString();
}

} // namespace
} // namespace tv

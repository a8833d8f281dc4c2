// The line after a batch note: the items a file has, the scales there are.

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

TEST(NoteWithHint, FollowsOnlyTheNotesItHelpsWith)
{
    const MapModel example = ParseMapData(ExampleMapText(), "small.txt").model;
    BatchOptionTexts options;
    options[MAP] = "WIND,90%";
    options[COLOR] = "RAINBOW";
    EXPECT_EQ(NoteWithHint(MapNotFoundNote, options, example, "small.txt"),
              MapNotFoundNote + "\n" + MapNotFoundHint("WIND,90%", example, "small.txt"));
    EXPECT_EQ(NoteWithHint(ColorNotFoundNote, options, example, "small.txt"),
              ColorNotFoundNote + "\n" + ColorNotFoundHint("RAINBOW"));
    for (const QString* note :
         {&PixelOutOfRangeNote, &RangeNotNumbersNote, &NoDataColorNote, &FileNotFoundNote})
        EXPECT_EQ(NoteWithHint(*note, options, example, "small.txt"), *note);
}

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

/*
 * Checks how the program's arguments are sorted and judged before any work starts, using strings
 * alone: no test here creates a file. StartRequestOf first decides whether a line asks for help,
 * the version, an item list or one file to open; what remains goes to JudgeCommandLine, which
 * yields either the option texts or a note with a hint. Most tests take the full line from
 * Valid(), change one thing and compare the verdict, so a failure points at that change. Tables of
 * cases run in loops, with SCOPED_TRACE naming the row that failed.
 */
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "batch/command_line.h"
#include "test_printers.h"

namespace tv {
namespace {

// Holds no keyword text on purpose: the presence test also searches the program's path, so a path
// with "load=" in it would change what the cases below prove.
const QString kProgram = QStringLiteral("/usr/bin/tessaview");

// A full, valid command line that the cases below vary.
QStringList Valid()
{
    // The order matters to the tests, which change entries by position: 0 is LOAD=, 1 is MAP=, 2
    // is SAVE= and 8 is UNIT=. removeLast() therefore takes away UNIT=, and mid(0, 8) keeps all
    // but UNIT=.
    return {"LOAD=grid.txt", "MAP=DEPTH,90%", "SAVE=out", "COLOR=SPECTRUM", "INVERT=NO",
            "PIXEL=2",       "RANGE=0,100",   "FACT=1",   "UNIT=CM"};
}

TEST(JudgeCommandLine, NoteTextsAreWordForWord)
{
    // The other tests compare against the constants NoteA and NoteB themselves, so a changed
    // wording would pass there; only these literals pin the text.
    EXPECT_EQ(NoteA, QStringLiteral("Must supply no parameters or values for \"Load=\", \"Map=\", "
                                    "\"Save=\", \"Color=\", \"Invert=\", \"Pixel=\", \"Range=\", "
                                    "\"Fact=\", and \"Unit=\" in any order."));
    EXPECT_EQ(NoteB, QStringLiteral("Must supply \"MAP=\" map variable followed by color bar "
                                    "percentage (%, 1..99) between \",\" and \"%\"."));
}

TEST(JudgeCommandLine, AcceptsAValidLineAndFillsTheOptions)
{
    const CommandLineVerdict verdict = JudgeCommandLine(kProgram, Valid());
    ASSERT_TRUE(verdict.Accepted) << verdict.Note.toStdString();
    EXPECT_TRUE(verdict.Note.isEmpty());
    // Listed in the index order of the options. The first nine come from Valid(), with "grid.txt"
    // and "out" in the case they were given; the last two are what an absent MULT= and POSTER=
    // yield, "1" and an empty text.
    const BatchOptionTexts expected = {"grid.txt", "DEPTH,90%", "out", "SPECTRUM", "NO", "2",
                                       "0,100",    "1",         "CM",  "1",        ""};
    for (int i = 0; i < kBatchOptionCount; ++i) {
        SCOPED_TRACE(BatchKeywords[i].toStdString());
        EXPECT_EQ(verdict.Options[i], expected[i]);
    }
}

// A line that must be refused, with the exact note expected for it.
struct RejectCase {
    const char* name;
    QStringList arguments;
    QString note;
};

TEST(JudgeCommandLine, RejectsUnusableLinesWithTheirNote)
{
    QStringList eight = Valid();
    eight.removeLast();
    QStringList eightPlusNoise = eight;
    // Brings the count back to nine, so a check that merely counted arguments would let this line
    // through.
    eightPlusNoise << "VERBOSE";   // nine arguments, but UNIT= is missing
    QStringList emptyUnit = Valid();
    emptyUnit[8] = "UNIT=";
    QStringList loadInsideSave = Valid();
    loadInsideSave[0] = "VERBOSE";
    // The text "LOAD=" does occur on the line, but the first "=" ends the key, so the argument
    // gives SAVE the value "LOAD=X" and LOAD stays without one.
    loadInsideSave[2] = "SAVE=LOAD=X";
    QStringList laterEmptyWins = Valid();
    // Keys match in any case and a later duplicate replaces the earlier one even when it is empty:
    // the "CM" at position 8 is lost and UNIT ends up without a value.
    laterEmptyWins << "unit=";
    auto withMap = [](const char* map) {
        QStringList arguments = Valid();
        arguments[1] = map;
        return arguments;
    };

    // The percentages 0 and 100 lie just outside the allowed 1 to 99. "DE%PTH,90" has both marks
    // but in the wrong order, so nothing stands between comma and percent sign. The last row fixes
    // the order of the checks: an empty MAP= breaks both rules, and the missing value is reported
    // before the percentage.
    const RejectCase cases[] = {
        {"one argument", {"LOAD=grid.txt"}, NoteA},
        {"eight required keywords", eight, NoteA},
        {"nine arguments, one keyword missing", eightPlusNoise, NoteA},
        {"UNIT= with nothing after it", emptyUnit, NoteA},
        {"keyword only inside another value", loadInsideSave, NoteA},
        {"later empty duplicate replaces", laterEmptyWins, NoteA},
        {"percentage 0", withMap("MAP=DEPTH,0%"), NoteB},
        {"percentage 100", withMap("MAP=DEPTH,100%"), NoteB},
        {"no comma", withMap("MAP=DEPTH90%"), NoteB},
        {"no percent sign", withMap("MAP=DEPTH,90"), NoteB},
        {"percent sign before the comma", withMap("MAP=DE%PTH,90"), NoteB},
        {"percentage not a whole number", withMap("MAP=DEPTH,9.5%"), NoteB},
        {"percentage empty", withMap("MAP=DEPTH,%"), NoteB},
        {"percentage letters", withMap("MAP=DEPTH,NINETY%"), NoteB},
        {"MAP= empty is Note A before Note B", withMap("MAP="), NoteA},
    };
    for (const RejectCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLineVerdict verdict = JudgeCommandLine(kProgram, c.arguments);
        EXPECT_FALSE(verdict.Accepted);
        EXPECT_EQ(verdict.Note, c.note);
    }
}

// A line that must be accepted; only the one option named here is compared with the expected text.
struct AcceptCase {
    const char* name;
    QStringList arguments;
    BatchOption option;
    QString expected;
};

TEST(JudgeCommandLine, ReadsValuesAsDesigned)
{
    // Appends rather than replaces, so an extra keyword comes after the one in Valid() and the
    // duplicate rows really test that the later one wins.
    auto with = [](QStringList extra) {
        QStringList arguments = Valid();
        arguments += extra;
        return arguments;
    };
    QStringList mixedCase = {"load=Grid.Txt", "Map=depth,90%", "sAvE=Maps/Out", "color=spectrum",
                             "invert=yes",    "pixel=2",       "range=0,100",   "fact=1",
                             "unit=cm"};
    // Lower case and 45 characters over the limit of 255, so one row shows both the cut and the
    // upper-casing.
    const QString longUnit(300, u'u');

    // The rows separate the treatment by option. LOAD, SAVE and OVERLAY keep their case, MULT and
    // POSTER lose their blanks, and UNIT keeps them. Repeating a keyword replaces its value,
    // except for OVERLAY, which collects: "a.shp", an empty value and "B;c.gpx" become
    // "a.shp;B;c.gpx", with no empty entry between. The lone surrogate 0xDCE9 carries the byte
    // 0xE9 (0xDC00 + 0xE9) and must come through unchanged.
    const AcceptCase cases[] = {
        {"lower-case keyword, value upper-cased", mixedCase, UNIT, "CM"},
        {"LOAD keeps its case", mixedCase, LOAD, "Grid.Txt"},
        {"SAVE keeps its case", mixedCase, SAVE, "Maps/Out"},
        {"MAP upper-cased", mixedCase, MAP, "DEPTH,90%"},
        {"INVERT upper-cased", mixedCase, INVERT, "YES"},
        {"extra argument ignored", with({"VERBOSE"}), UNIT, "CM"},
        {"argument without = ignored", with({"LOAD"}), LOAD, "grid.txt"},
        {"later duplicate wins", with({"PIXEL=5"}), PIXEL, "5"},
        {"later LOAD wins, case kept", with({"Load=Other.TXT"}), LOAD, "Other.TXT"},
        {"only the first = ends the key", with({"UNIT=M=S"}), UNIT, "M=S"},
        {"MULT absent is 1", Valid(), MULT, "1"},
        {"POSTER absent is empty", Valid(), POSTER, ""},
        {"quoted MULT loses its blanks", with({"MULT=5, 03/01/2004"}), MULT, "5,03/01/2004"},
        {"POSTER upper-cased, blanks removed", with({"POSTER= 7 , c"}), POSTER, "7,C"},
        {"blanks kept in other values", with({"UNIT=m s"}), UNIT, "M S"},
        {"only a-z upper-cased", with({QString::fromUtf8("UNIT=µm²ä")}), UNIT,
         QString::fromUtf8("µM²ä")},
        {"value cut to 255 characters", with({"UNIT=" + longUnit}), UNIT, QString(255, u'U')},
        // File names are kept whole; the system's limits are checked where they are used.
        {"LOAD never cut", with({"LOAD=" + QString(300, u'l')}), LOAD, QString(300, u'l')},
        {"SAVE never cut", with({"SAVE=" + QString(266, u's')}), SAVE, QString(266, u's')},
        {"SAVE bytes that are not UTF-8 kept", with({QStringLiteral("SAVE=caf") + QChar(0xDCE9)}),
         SAVE, QStringLiteral("caf") + QChar(0xDCE9)},
        {"OVERLAY keeps its case", with({"overlay=Coast.SHP"}), OVERLAY, "Coast.SHP"},
        {"OVERLAY given again adds its files",
         with({"OVERLAY=a.shp", "OVERLAY=", "overlay=B;c.gpx"}), OVERLAY, "a.shp;B;c.gpx"},
        {"OVERLAYCOLOR upper-cased", with({"OverlayColor=#ff00aa"}), OVERLAYCOLOR, "#FF00AA"},
        {"GRATICULE as given", with({"GRATICULE=0.25"}), GRATICULE, "0.25"},
        {"percentage 1", with({"MAP=D,1%"}), MAP, "D,1%"},
        {"percentage 99 and text after %", with({"MAP=D,99%X"}), MAP, "D,99%X"},
    };
    for (const AcceptCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLineVerdict verdict = JudgeCommandLine(kProgram, c.arguments);
        // A refused line ends the test here, so the option texts are read only from an accepted
        // verdict.
        ASSERT_TRUE(verdict.Accepted) << verdict.Note.toStdString();
        EXPECT_EQ(verdict.Options[c.option], c.expected);
    }
}

TEST(JudgeCommandLine, PresenceTestLooksAtTheWholeLine)
{
    // The keyword text may stand anywhere, even in the program's own path; the
    // value check still needs a real argument for it.
    QStringList arguments = Valid();
    // Removes the only real LOAD= argument and keeps the count at nine; the keyword text is then
    // left only in the program path passed below.
    arguments[0] = "VERBOSE";
    const CommandLineVerdict verdict =
        JudgeCommandLine(QStringLiteral("/opt/load=/tessaview"), arguments);
    EXPECT_FALSE(verdict.Accepted);
    EXPECT_EQ(verdict.Note, NoteA);   // passed the presence test, then LOAD is empty

    // Keywords in any order.
    QStringList reversed = Valid();
    // UNIT= now comes first and LOAD= last, so a reader that relied on positions would fail.
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_TRUE(JudgeCommandLine(kProgram, reversed).Accepted);
}

TEST(StartRequestOf, TellsHelpVersionAndAFileFromWhatIsJudged)
{
    // A single argument is a file unless it starts with a keyword or a dash: "maps/unit=m" has the
    // keyword text, but not at its start. The switches are matched in their exact case, so
    // "--HELP" is judged like "-x". Help and version count only when alone, while "--items" claims
    // the line whenever it stands first, even if the rest is unusable.
    const struct {
        QStringList arguments;
        StartRequest request;
    } cases[] = {
        {{"--help"}, StartRequest::Help},
        {{"-h"}, StartRequest::Help},
        {{"--version"}, StartRequest::Version},
        {{"survey.txt"}, StartRequest::OpenFile},
        {{"/data/a=b.txt"}, StartRequest::OpenFile}, // "=" alone makes no keyword
        {{"maps/unit=m"}, StartRequest::OpenFile},
        {{QStringLiteral("caf") + QChar(0xDCE9) + ".txt"}, StartRequest::OpenFile},
        {{}, StartRequest::Judged},
        {{"LOAD=survey.txt"}, StartRequest::Judged}, // a keyword alone gets Note A
        {{"poster=7"}, StartRequest::Judged},
        {{"-x"}, StartRequest::Judged},
        {{"--HELP"}, StartRequest::Judged},
        {{""}, StartRequest::Judged},
        {{"--help", "survey.txt"}, StartRequest::Judged},
        {{"a.txt", "b.txt"}, StartRequest::Judged},
        {{"--items", "survey.txt"}, StartRequest::Items},
        {{"--items"}, StartRequest::Items}, // refused by ItemsRequestOf, with its usage
        {{"--items", "--json", "a.txt"}, StartRequest::Items},
        {{"survey.txt", "--items"}, StartRequest::Judged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(StartRequestOf(c.arguments), c.request);
    }
    // What is judged gets JudgeCommandLine's notes.
    EXPECT_EQ(JudgeCommandLine(kProgram, {"-x"}).Note, NoteA);
    EXPECT_EQ(JudgeCommandLine(kProgram, {"LOAD=survey.txt"}).Note, NoteA);
}

TEST(ItemsRequestOf, TakesOneFileAndAnOptionalJson)
{
    // "--json" is a switch only directly after "--items" and with one more argument behind it; the
    // second "--json" in the fourth row is thus the file's name. Rows with std::nullopt are
    // refused, and their json value is not compared.
    const struct {
        QStringList arguments;
        std::optional<QString> file;
        bool json;
    } cases[] = {
        {{"--items", "survey.txt"}, "survey.txt", false},
        {{"--items", "--json", "survey.txt"}, "survey.txt", true},
        {{"--items", "LOAD=x.txt"}, "LOAD=x.txt", false}, // a file may have any name
        {{"--items", "--json", "--json"}, "--json", true},
        {{"--items"}, std::nullopt, false},
        {{"--items", "--json"}, std::nullopt, false},
        {{"--items", ""}, std::nullopt, false},
        {{"--items", "a.txt", "b.txt"}, std::nullopt, false},
        {{"--items", "a.txt", "--json"}, std::nullopt, false},
        {{"--json", "--items", "a.txt"}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const std::optional<ItemsRequest> request = ItemsRequestOf(c.arguments);
        // Once both sides agree on having a value, reading *c.file below is defined whenever
        // request is set.
        ASSERT_EQ(request.has_value(), c.file.has_value());
        if (request) {
            EXPECT_EQ(request->File, *c.file);
            EXPECT_EQ(request->Json, c.json);
        }
    }
}

// Note A keeps its words; the line after it says which keywords lack a value.
TEST(JudgeCommandLine, NoteANamesTheMissingKeywords)
{
    QStringList noUnit = Valid();
    noUnit.removeLast();
    QStringList emptyMap = Valid();
    emptyMap[1] = "map=";
    QStringList loadInsideSave = Valid();
    loadInsideSave[0] = "VERBOSE";
    loadInsideSave[2] = "SAVE=LOAD=X";
    QStringList laterEmpty = Valid();
    laterEmpty << "Unit=";
    // The hint keeps two lists, each in the usual keyword order: keywords with no argument, then
    // keywords given with nothing after "=". In the last row "x" and "y" only fill the line up to
    // nine arguments; FACT= and UNIT= never appear, MAP= and SAVE= appear empty, and "; " joins
    // the two parts.
    const struct {
        const char* name;
        QStringList arguments;
        QString hint;
    } cases[] = {
        {"eight arguments", noUnit, "Missing: UNIT="},
        {"empty value", emptyMap, "Without a value: MAP="},
        {"keyword only inside another value", loadInsideSave, "Missing: LOAD="},
        {"a later empty value wins", laterEmpty, "Without a value: UNIT="},
        {"one option",
         {"-x"},
         "Missing: LOAD= MAP= SAVE= COLOR= INVERT= PIXEL= RANGE= FACT= UNIT="},
        {"both kinds",
         {"LOAD=a", "MAP=", "SAVE=", "COLOR=Heat", "INVERT=NO", "PIXEL=2", "RANGE=0,1", "x", "y"},
         "Missing: FACT= UNIT=; Without a value: MAP= SAVE="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLineVerdict verdict = JudgeCommandLine(kProgram, c.arguments);
        EXPECT_FALSE(verdict.Accepted);
        EXPECT_EQ(verdict.Note, NoteA);
        EXPECT_EQ(verdict.Hint, c.hint);
        // NoteText() puts the hint on a second line; without a hint, as for Note B below, it is
        // the note alone with no trailing line break.
        EXPECT_EQ(verdict.NoteText(), NoteA + "\n" + c.hint);
    }
    // Note B has no line after it.
    QStringList zero = Valid();
    zero[1] = "MAP=DEPTH,0%";
    const CommandLineVerdict b = JudgeCommandLine(kProgram, zero);
    EXPECT_EQ(b.Note, NoteB);
    EXPECT_EQ(b.NoteText(), NoteB);
}

TEST(UsageText, NamesEveryKeywordOnALineOfItsOwnAndGivesAnExample)
{
    EXPECT_TRUE(UsageText().contains("\n       tessaview --items [--json] FILE\n"));
    const QStringList lines = UsageText().split(u'\n');
    for (const QString& keyword : BatchKeywords) {
        SCOPED_TRACE(keyword.toStdString());
        // The pattern is anchored to the start of the line with two blanks, so a keyword mentioned
        // inside another line's text does not count. A size of 1 catches both a keyword left out
        // and one listed twice.
        EXPECT_EQ(lines.filter(QRegularExpression("^  " + QRegularExpression::escape(keyword))).size(), 1);
    }
    EXPECT_TRUE(lines.contains("Example:"));
    EXPECT_TRUE(UsageText().contains("BlueYellow2"));
    for (const char* name : {"Viridis", "Cividis", "Magma", "Inferno", "Plasma", "Turbo", "CoolWarm"})
        EXPECT_TRUE(UsageText().contains(QString::fromLatin1(name))) << name;
}

TEST(JudgeCommandLine, NoDataKeywordsAreOptionalAndTakenLikeTheOthers)
{
    // Without them the line is judged as before: the same options, both empty.
    const CommandLineVerdict plain = JudgeCommandLine(kProgram, Valid());
    ASSERT_TRUE(plain.Accepted);
    EXPECT_TRUE(plain.Options[NODATA].isEmpty());
    EXPECT_TRUE(plain.Options[NODATACOLOR].isEmpty());

    QStringList arguments = Valid();
    // The keys are written in three ways of casing, and NODATA is given twice, so this one line
    // covers case, duplicates and upper-casing of the values.
    arguments << "nodata=-9999" << "NoDataColor=#ff00aa" << "NODATA=-1e3";
    const CommandLineVerdict verdict = JudgeCommandLine(kProgram, arguments);
    ASSERT_TRUE(verdict.Accepted) << verdict.Note.toStdString();
    EXPECT_EQ(verdict.Options[NODATA], "-1E3");   // the later one, upper-cased
    EXPECT_EQ(verdict.Options[NODATACOLOR], "#FF00AA");
    // Compares the options from LOAD up to POSTER with those of the plain line, to show that the
    // no-data keywords leave them alone. The bound relies on the no-data options standing after
    // POSTER in BatchOption.
    for (int i = 0; i <= POSTER; ++i)
        EXPECT_EQ(verdict.Options[i], plain.Options[i]) << BatchKeywords[i].toStdString();

    // They count as arguments but never stand in for a required keyword.
    QStringList short8 = Valid().mid(0, 8);
    // Makes nine arguments again after UNIT= was dropped, which must still give Note A.
    short8 << "NODATA=0";
    EXPECT_EQ(JudgeCommandLine(kProgram, short8).Note, NoteA);
    EXPECT_EQ(StartRequestOf({"NODATA=0"}), StartRequest::Judged);
}

TEST(MapPercentage, IsTheWholeNumberBetweenCommaAndPercentSign)
{
    // The number runs from the first comma to the percent sign that follows it: "DEPTH,90%,1%"
    // gives 90, while "A,B,5%" yields the text "B,5" and so no number. The function does not check
    // the range, hence -3 comes back as it is; refusing values outside 1 to 99 is left to
    // JudgeCommandLine.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"DEPTH,90%", 90},
        {"A,B,5%", std::nullopt},   // "B,5" is no whole number
        {"DEPTH,90%,1%", 90},
        {"DEPTH,-3%", -3},
        {"DEPTH", std::nullopt},
    };
    for (const auto& [map, percentage] : cases) {
        SCOPED_TRACE(map);
        EXPECT_EQ(MapPercentage(map), percentage);
    }
}

} // namespace
} // namespace tv

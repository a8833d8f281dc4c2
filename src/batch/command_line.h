#pragma once
// The command-line keywords of a batch run and the judgement of a command line.

#include <array>
#include <optional>

#include <QString>
#include <QStringList>


namespace tv {

// NODATA and NODATACOLOR follow the first eleven: optional, like MULT and
// POSTER; so are FRAMES and DELAY, which make an animation, and WORLDFILE,
// which places a saved picture for a GIS, and OVERLAY, OVERLAYCOLOR and
// GRATICULE, which draw vector files and lines of latitude and longitude over
// the grid.
enum BatchOption {
    LOAD,
    MAP,
    SAVE,
    COLOR,
    INVERT,
    PIXEL,
    RANGE,
    FACT,
    UNIT,
    MULT,
    POSTER,
    NODATA,
    NODATACOLOR,
    FRAMES,
    DELAY,
    WORLDFILE,
    OVERLAY,
    OVERLAYCOLOR,
    GRATICULE
};
inline constexpr int kBatchOptionCount = 19;
inline constexpr int kRequiredBatchOptions = 9;   // LOAD .. UNIT

// "LOAD=", "MAP=", ... "POSTER=", "NODATA=", "NODATACOLOR=", "FRAMES=", "DELAY=", "WORLDFILE=",
// "OVERLAY=", "OVERLAYCOLOR=", "GRATICULE=", in BatchOption order.
extern const std::array<QString, kBatchOptionCount> BatchKeywords;

using BatchOptionTexts = std::array<QString, kBatchOptionCount>;

extern const QString NoteA;
extern const QString NoteB;

struct CommandLineVerdict {
    bool Accepted = false;
    QString Note;               // Note A or Note B when rejected
    QString Hint;               // after Note A: the required keywords that have no value
    BatchOptionTexts Options;   // filled when accepted

    // The note as shown: Note, and Hint on a line of its own where there is one.
    QString NoteText() const { return Hint.isEmpty() ? Note : Note + u'\n' + Hint; }
};

// `programPath` and `arguments` as the process received them (arguments
// without the program). Values are upper-cased (a-z only) except LOAD and
// SAVE, which keep their case and their length (file names are never cut;
// the other values are cut to 255 characters); blanks are removed from MULT
// and POSTER. OVERLAY names files too and keeps its case; given more than
// once, its values are joined with ";".
CommandLineVerdict JudgeCommandLine(const QString& programPath, const QStringList& arguments);

// What a command line of one argument asks for besides a batch run: the
// usage, the version, or the window with a file loaded. Anything else is
// judged by JudgeCommandLine, with its notes.
enum class StartRequest { Judged, Help, Version, OpenFile, Items };
// --help and -h, --version, or one argument that is neither a keyword
// ("LOAD=..." in any letter case) nor an option (beginning with "-") nor
// empty; Items for any command line that begins with --items.
StartRequest StartRequestOf(const QStringList& arguments);

// What `--items [--json] FILE` asks for; nullopt for any other form of a
// command line that begins with --items.
struct ItemsRequest {
    QString File;
    bool Json = false;
};
std::optional<ItemsRequest> ItemsRequestOf(const QStringList& arguments);
// How --items is written, for the line that refuses another form.
extern const QString ItemsUsage;

// The usage --help prints: the ways to start, the keywords one a line, an
// example and the exit statuses.
QString UsageText();

// The whole number between the first comma and the first percent sign of a
// MAP value; nullopt when there is no comma, no percent sign after it, or the
// text between them is not a whole number.
std::optional<int> MapPercentage(const QString& mapValue);

} // namespace tv

/*
 * Decides what the program's arguments ask for and, for a batch run, sorts them into one text per
 * keyword. StartRequestOf picks out the item list, help, version and single-file starts and
 * answers Judged for the rest. JudgeCommandLine collects the keyword values and checks only that
 * the required ones are there and that MAP='s percentage is in range; the content of the other
 * values is checked later, by functions such as CheckMult and CheckOverlayOptions. A refusal
 * carries a note, and for missing or empty keywords also a hint that names them.
 */
#include "batch/command_line.h"

#include <algorithm>

#include "map/perceptual_scales.h"
#include "platform/number_text.h"
#include "platform/text_rules.h"

namespace tv {

// An entry's position is its option index: the same number picks the keyword here and its value in
// BatchOptionTexts, so the order must match the constants LOAD, MAP and so on. The first
// kRequiredBatchOptions entries are the required ones. Entries are in capitals and end in "="
// because they are compared with the upper-cased start of an argument, up to and including its
// first "=".
const std::array<QString, kBatchOptionCount> BatchKeywords = {
    QStringLiteral("LOAD="),        QStringLiteral("MAP="),     QStringLiteral("SAVE="),
    QStringLiteral("COLOR="),       QStringLiteral("INVERT="),  QStringLiteral("PIXEL="),
    QStringLiteral("RANGE="),       QStringLiteral("FACT="),    QStringLiteral("UNIT="),
    QStringLiteral("MULT="),        QStringLiteral("POSTER="),  QStringLiteral("NODATA="),
    QStringLiteral("NODATACOLOR="), QStringLiteral("FRAMES="),  QStringLiteral("DELAY="),
    QStringLiteral("WORLDFILE="),   QStringLiteral("OVERLAY="), QStringLiteral("OVERLAYCOLOR="),
    QStringLiteral("GRATICULE="),
};

const QString NoteA = QStringLiteral(
    "Must supply no parameters or values for \"Load=\", \"Map=\", \"Save=\", \"Color=\", "
    "\"Invert=\", \"Pixel=\", \"Range=\", \"Fact=\", and \"Unit=\" in any order.");

const QString NoteB = QStringLiteral(
    "Must supply \"MAP=\" map variable followed by color bar percentage (%, 1..99) "
    "between \",\" and \"%\".");

namespace {

CommandLineVerdict Rejected(const QString& note)
{
    CommandLineVerdict verdict;
    verdict.Note = note;
    return verdict;
}

// The line after Note A: which of the required keywords no argument gives,
// and which are given without a value (the last of a keyword counts).
QString MissingKeywordsHint(const QStringList& arguments)
{
    std::array<std::optional<bool>, kRequiredBatchOptions> valued{}; // unset: not given
    for (const QString& argument : arguments) {
        // Without a "=" indexOf gives -1, so left(0) yields an empty key and the argument counts
        // for no keyword.
        const QString key = UpperAscii(argument.left(argument.indexOf(u'=') + 1));
        for (int i = 0; i < kRequiredBatchOptions; ++i) {
            if (!key.isEmpty() && key == BatchKeywords[i])
                valued[std::size_t(i)] = argument.size() > key.size();
        }
    }
    QStringList missing, empty;
    for (int i = 0; i < kRequiredBatchOptions; ++i) {
        if (!valued[std::size_t(i)])
            missing << BatchKeywords[i];
        else if (!*valued[std::size_t(i)])
            empty << BatchKeywords[i];
    }
    // With MAP= and SAVE= absent and UNIT= given bare, the hint reads "Missing: MAP= SAVE=;
    // Without a value: UNIT=".
    QStringList parts;
    if (!missing.isEmpty())
        parts << QStringLiteral("Missing: %1").arg(missing.join(QStringLiteral(" ")));
    if (!empty.isEmpty())
        parts << QStringLiteral("Without a value: %1").arg(empty.join(QStringLiteral(" ")));
    return parts.join(QStringLiteral("; "));
}

CommandLineVerdict RejectedA(const QStringList& arguments)
{
    CommandLineVerdict verdict = Rejected(NoteA);
    verdict.Hint = MissingKeywordsHint(arguments);
    return verdict;
}

// Looks only at the text up to the first "=", in any letter case: "load=x" is a keyword, while a
// file called "a=b.txt" is not and can still be opened by StartRequestOf.
bool IsKeyword(const QString& argument)
{
    const qsizetype equals = argument.indexOf(u'=');
    if (equals < 0)
        return false;
    const QString key = UpperAscii(argument.left(equals + 1));
    return std::find(BatchKeywords.begin(), BatchKeywords.end(), key) != BatchKeywords.end();
}

} // namespace

const QString ItemsUsage = QStringLiteral("tessaview --items [--json] FILE");

StartRequest StartRequestOf(const QStringList& arguments)
{
    // Tested before the number of arguments, so a malformed --items line is still an Items
    // request; ItemsRequestOf then finds it unusable.
    if (!arguments.isEmpty() && arguments.front() == u"--items")
        return StartRequest::Items;
    // The remaining special words count only when they stand alone: "--help x" is Judged, and so
    // are several file names.
    if (arguments.size() != 1)
        return StartRequest::Judged;
    const QString& argument = arguments.front();
    if (argument == u"--help" || argument == u"-h")
        return StartRequest::Help;
    if (argument == u"--version")
        return StartRequest::Version;
    // An unknown switch or a lone keyword is not taken for a file name. A file whose name begins
    // with "-" can be given as "./-name".
    if (argument.isEmpty() || argument.startsWith(u'-') || IsKeyword(argument))
        return StartRequest::Judged;
    return StartRequest::OpenFile;
}

std::optional<ItemsRequest> ItemsRequestOf(const QStringList& arguments)
{
    if (arguments.isEmpty() || arguments.front() != u"--items")
        return std::nullopt;
    ItemsRequest request;
    qsizetype next = 1;
    if (next < arguments.size() && arguments.at(next) == u"--json") {
        request.Json = true;
        ++next;
    }
    // Exactly one non-empty argument must be left for the file. "--items --json" leaves none, and
    // "--items f --json" leaves two, since --json is accepted only right after --items.
    if (arguments.size() != next + 1 || arguments.at(next).isEmpty())
        return std::nullopt;
    request.File = arguments.at(next);
    return request;
}

QString UsageText()
{
    // The scale names from the table itself, wrapped under their column.
    QString scales;
    // Index in scales where the current line's first name begins, after the indent, so the blanks
    // do not count towards the line's width.
    qsizetype lineStart = 0;
    for (int n = 1; n <= kAllColorScaleCount; ++n) {
        const QString name =
            QString::fromLatin1(ScaleName(n)) + (n < kAllColorScaleCount ? QStringLiteral(",") : QString());
        if (n > 1) {
            // The 1 is the blank before the name, and the name's comma is already in its size.
            // With 50 characters on the line, a name of 7 still fits (50 + 1 + 7 = 58) and one of
            // 8 goes to the next line.
            const bool wrap = scales.size() - lineStart + 1 + name.size() > 58;
            scales += wrap ? QStringLiteral("\n                     ") : QStringLiteral(" ");
            if (wrap)
                lineStart = scales.size();
        }
        scales += name;
    }
    // %1 takes the scale names and %2 the LOAD= text, which depends on whether GDAL is built in.
    // The other "%" signs, as in "90% SAVE", have no digit after them and stay as they are; a
    // digit placed there would make them markers.
    return QStringLiteral(
               "Usage: tessaview                   open the window with the map last shown\n"
               "       tessaview FILE              open the window with FILE loaded\n"
               "       tessaview FILE FILE...      open the window with the files as a series\n"
               "       tessaview KEYWORD=VALUE...  draw and save pictures, then exit\n"
               "       tessaview --items [--json] FILE\n"
               "                                   list what FILE holds: reader, grid, items\n"
               "       tessaview --help | -h | --version\n"
               "\n"
               "Keywords (LOAD= to UNIT= are required, in any order and letter case):\n"
               "  LOAD=file          %2\n"
               "  MAP=item,N%        the map item and the central part of the scale, 1..99 %\n"
               "  SAVE=picture       the picture; .BMP is added, a name ending in .png writes PNG\n"
               "                     (a raster's: .tif a GeoTIFF at its place, .kmz a KMZ for a "
               "globe)\n"
               "  COLOR=scale        %1\n"
               "  INVERT=YES|NO      YES or TRUE runs the scale upside down\n"
               "  PIXEL=n            pixels per cell, 1..9, or 1/2, 1/4, .. 1/64 of a pixel\n"
               "  RANGE=bottom,top   the fixed range; ALL: the least and greatest value times "
               "FACT\n"
               "                     over every frame's cells (the one picture's without FRAMES=)\n"
               "  FACT=x             multiplier applied to the values before the range\n"
               "  UNIT=text          shown after the top label\n"
               "  MULT=n,MM/DD/YYYY  optional: a series of n numbered data files of one date\n"
               "  POSTER=days[,C]    optional with MULT=: one poster of the days; C cuts colour "
               "bars\n"
               "  NODATA=x           optional: cells holding x are cells without data\n"
               "  NODATACOLOR=#rrggbb  optional: the colour of cells without data, white unless "
               "given\n"
               "  FRAMES=ITEMS|FILES optional: one animation (SAVE=name.png or name.mp4) of the "
               "items\n"
               "                     whose names begin with MAP='s, or of the files of MULT='s "
               "series\n"
               "  DELAY=ms           optional with FRAMES=: each frame's time, 10..10000, 200 "
               "unless given\n"
               "  WORLDFILE=YES      optional: a world file (.pgw, .bpw) and the CRS (.prj) beside "
               "the\n"
               "                     picture of a raster with a geotransform, for a GIS\n"
               "  OVERLAY=file       optional, repeatable (or files separated by \";\"): a vector "
               "file\n"
               "                     (Shapefile, GeoJSON, GeoPackage, KML, GPX, FlatGeobuf) drawn "
               "over\n"
               "                     the grid, reprojected to the raster's CRS\n"
               "  OVERLAYCOLOR=#rrggbb  optional: the colour of overlays and graticule, black "
               "unless given\n"
               "  GRATICULE=degrees  optional: lines of latitude and longitude every so many "
               "degrees\n"
               "\n"
               "Example:\n"
               "  tessaview LOAD=survey.txt MAP=Depth,90% SAVE=survey-depth.png COLOR=Spectrum \\\n"
               "      INVERT=NO PIXEL=3 RANGE=0,200 FACT=1 UNIT=m\n"
               "\n"
               "Exit status: 0 done, 1 a batch run or --items failed, 2 an unusable command line\n"
               "or no display.\n"
               "Settings are kept in tessaview.INI in the folder the program is started from.\n")
        .arg(scales, QStringLiteral(
#ifdef TESSAVIEW_HAS_GDAL
                         "the map data file, or a raster file (GeoTIFF, netCDF, GRIB, ...)"
#else
                         "the map data file"
#endif
                         ));
}

// Reads the whole number between the first "," and the first "%": "DEPTH,90%" has them at 5 and 8,
// which leaves "90". A missing "%" gives -1 and so fails the same test as one that stands before
// the comma. Text after the "%" is ignored, and the limits 1..99 are left to the caller.
std::optional<int> MapPercentage(const QString& mapValue)
{
    const qsizetype comma = mapValue.indexOf(u',');
    const qsizetype percent = mapValue.indexOf(u'%');
    if (comma < 0 || percent < comma)
        return std::nullopt;
    const auto number = TextToInteger(mapValue.mid(comma + 1, percent - comma - 1));
    if (!number)
        return std::nullopt;
    return *number;
}

CommandLineVerdict JudgeCommandLine(const QString& programPath, const QStringList& arguments)
{
    // One argument gives at most one keyword, so fewer arguments than required keywords cannot be
    // enough.
    if (arguments.size() < kRequiredBatchOptions)
        return RejectedA(arguments);

    // The presence test looks at the command line as one text, not at the
    // arguments, so a keyword inside another value counts here.
    const QString wholeLine = UpperAscii(programPath + u' ' + arguments.join(u' '));
    for (int i = 0; i < kRequiredBatchOptions; ++i) {
        if (!wholeLine.contains(BatchKeywords[i]))
            return RejectedA(arguments);
    }

    BatchOptionTexts options;
    // Stands for "no series": PlanBatch takes exactly "1" as a single picture and skips CheckMult.
    // It is set before the loop so that a MULT= argument replaces it.
    options[MULT] = QStringLiteral("1");

    for (const QString& argument : arguments) {
        const qsizetype equals = argument.indexOf(u'=');
        // Arguments without "=" are passed over without a note, and so are those whose key matches
        // no entry in the loop below.
        if (equals < 0)
            continue;
        const QString key = UpperAscii(argument.left(equals + 1));
        for (int i = 0; i < kBatchOptionCount; ++i) {
            if (key != BatchKeywords[i])
                continue;
            const QString value = argument.mid(key.size());
            // File systems here tell letter case apart, so file names keep
            // theirs, and they are kept whole up to the system's own limits.
            if (i == OVERLAY) {
                // Repeated OVERLAY= arguments add up instead of replacing each other: a.shp and
                // then b.kml become "a.shp;b.kml", which CheckOverlayOptions splits at ";" again.
                // An empty one leaves the list as it is.
                if (!value.isEmpty())
                    options[i] += (options[i].isEmpty() ? QString() : QStringLiteral(";")) + value;
            } else {
                // The last argument of a keyword wins, even when its value is empty.
                options[i] = (i == LOAD || i == SAVE) ? value : UpperAscii(CutToLength(value));
            }
            break;
        }
    }

    // The date is read at fixed distances from the comma, so blanks would shift it: "3,
    // 07/15/2020" must become "3,07/15/2020" for the month to stand right after the comma. In
    // POSTER the C has to follow its comma directly too.
    options[MULT].remove(u' ');
    options[POSTER].remove(u' ');

    // Catches what the presence test lets through: in "UNIT=LOAD=x" the text LOAD= is found, but
    // the key is UNIT= and LOAD stays empty.
    for (int i = 0; i < kRequiredBatchOptions; ++i) {
        if (options[i].isEmpty())
            return RejectedA(arguments);
    }

    const auto percentage = MapPercentage(options[MAP]);
    // 0 and 100 are refused as well as a value that cannot be read. The percentage is not kept:
    // the accepted options carry MAP='s whole text.
    if (!percentage || *percentage < 1 || *percentage > 99)
        return Rejected(NoteB);

    CommandLineVerdict verdict;
    verdict.Accepted = true;
    verdict.Options = options;
    return verdict;
}

} // namespace tv

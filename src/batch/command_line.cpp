#include "batch/command_line.h"

#include "platform/number_text.h"
#include "platform/text_rules.h"

namespace tv {

const std::array<QString, kBatchOptionCount> BatchKeywords = {
    QStringLiteral("LOAD="),   QStringLiteral("MAP="),   QStringLiteral("SAVE="),
    QStringLiteral("COLOR="),  QStringLiteral("INVERT="), QStringLiteral("PIXEL="),
    QStringLiteral("RANGE="),  QStringLiteral("FACT="),  QStringLiteral("UNIT="),
    QStringLiteral("MULT="),   QStringLiteral("POSTER="),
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

} // namespace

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
    if (arguments.size() < kRequiredBatchOptions)
        return Rejected(NoteA);

    // The presence test looks at the command line as one text, not at the
    // arguments, so a keyword inside another value counts here.
    const QString wholeLine = UpperAscii(programPath + u' ' + arguments.join(u' '));
    for (int i = 0; i < kRequiredBatchOptions; ++i) {
        if (!wholeLine.contains(BatchKeywords[i]))
            return Rejected(NoteA);
    }

    BatchOptionTexts options;
    options[MULT] = QStringLiteral("1");

    for (const QString& argument : arguments) {
        const qsizetype equals = argument.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = UpperAscii(argument.left(equals + 1));
        for (int i = 0; i < kBatchOptionCount; ++i) {
            if (key != BatchKeywords[i])
                continue;
            const QString value = CutToLength(argument.mid(key.size()));
            // File systems here tell letter case apart, so file names keep theirs.
            options[i] = (i == LOAD || i == SAVE) ? value : UpperAscii(value);
            break;
        }
    }

    options[MULT].remove(u' ');
    options[POSTER].remove(u' ');

    for (int i = 0; i < kRequiredBatchOptions; ++i) {
        if (options[i].isEmpty())
            return Rejected(NoteA);
    }

    const auto percentage = MapPercentage(options[MAP]);
    if (!percentage || *percentage < 1 || *percentage > 99)
        return Rejected(NoteB);

    CommandLineVerdict verdict;
    verdict.Accepted = true;
    verdict.Options = options;
    return verdict;
}

} // namespace tv

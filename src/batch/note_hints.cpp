/*
 * Builds the line that follows a batch note about an unknown map item or colour scale, naming what
 * could have been asked for. HintFor picks the builder by comparing the note's whole text, then
 * calls it again with ever shorter lists until note and hint fit the dialog. The builders clamp
 * the list length and count the names left out, so a shortened list still says how many there are.
 */
#include "batch/note_hints.h"

#include <algorithm>
#include <functional>

#include <QStringList>

#include "batch/batch_options.h"
#include "map/perceptual_scales.h"
#include "platform/file_names.h"
#include "platform/text_decoding.h"

namespace tv {

QString ShellWord(const QString& text)
{
    // Empty text is not plain: it must become '' or the shell would see no word at all.
    const bool plain = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar ch) {
        return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z')
            || (ch >= u'0' && ch <= u'9') || QStringLiteral("_./+,:=@%-").contains(ch);
    });
    if (plain)
        return text;
    QString quoted = text;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString MapNotFoundHint(const QString& mapValue, const MapModel& model, const QString& fileName,
                        int listed)
{
    // Without a comma indexOf gives -1, and left(-1) keeps the whole value.
    const QString asked = mapValue.left(mapValue.indexOf(u','));
    const QString shown = ShownFileName(fileName);
    // Items are numbered from 1, so the last usable index is one less than the size; the smaller
    // bound keeps the loop inside MapNames.
    const int count = std::min<int>(model.VarCount, int(model.MapNames.size()) - 1);
    listed = std::clamp(listed, 0, count);
    QStringList names;
    for (int n = 1; n <= listed; ++n)
        names << u'"' + TextOfBytes(model.MapNames[std::size_t(n)]) + u'"';
    QString hint = QStringLiteral("MAP= asks for \"%1\"; %2 has %3 %4: %5")
                       .arg(asked, shown)
                       .arg(count)
                       .arg(count == 1 ? QStringLiteral("item") : QStringLiteral("items"),
                            names.join(QStringLiteral(", ")));
    // With 25 items and 20 listed this adds "... and 5 more".
    if (count > listed)
        hint += QStringLiteral(" ... and %1 more; tessaview --items %2 lists them")
                    .arg(count - listed)
                    .arg(ShellWord(shown));
    return hint;
}

QString ColorNotFoundHint(const QString& colorValue, int listed)
{
    listed = std::clamp(listed, 0, kAllColorScaleCount);
    QStringList names;
    for (int j = 1; j <= listed; ++j)
        names << QString::fromLatin1(ScaleName(j));
    QString hint = QStringLiteral("COLOR= asks for \"%1\"; the scales are %2")
                       .arg(colorValue, names.join(QStringLiteral(", ")));
    if (listed < kAllColorScaleCount)
        hint += QStringLiteral(" ... and %1 more; tessaview --help lists them")
                    .arg(kAllColorScaleCount - listed);
    return hint;
}

NoteHint HintFor(const QString& note, const BatchOptionTexts& options, const MapModel& model,
                 const QString& fileName)
{
    std::function<QString(int)> hint;
    int most = 0;
    if (note == MapNotFoundNote) {
        hint = [&](int listed) { return MapNotFoundHint(options[MAP], model, fileName, listed); };
        most = kHintedItems;
    } else if (note == ColorNotFoundNote) {
        hint = [&](int listed) { return ColorNotFoundHint(options[COLOR], listed); };
        most = kAllColorScaleCount;
    } else {
        return {QString(), note};
    }
    // Note starts as the bare note and stays so when even a hint with no names is too long.
    NoteHint result{hint(most), note};
    // The dialog shows a text's first characters only: fewer names, and the
    // count of the rest, rather than a list cut off in a name.
    for (int listed = most; listed >= 0; --listed) {
        const QString shown = note + u'\n' + hint(listed);
        if (shown.size() <= kNoteTextLength) {
            result.Note = shown;
            break;
        }
    }
    return result;
}

} // namespace tv

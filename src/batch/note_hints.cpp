#include "batch/note_hints.h"

#include <algorithm>

#include <QStringList>

#include "batch/batch_options.h"
#include "map/perceptual_scales.h"
#include "platform/file_names.h"
#include "platform/text_decoding.h"

namespace tv {

QString ShellWord(const QString& text)
{
    const bool plain = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar ch) {
        return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z')
            || (ch >= u'0' && ch <= u'9') || QStringLiteral("_./+,:=@%-").contains(ch);
    });
    if (plain)
        return text;
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString MapNotFoundHint(const QString& mapValue, const MapModel& model, const QString& fileName)
{
    const QString asked = mapValue.left(mapValue.indexOf(u','));
    const QString shown = ShownFileName(fileName);
    const int count = std::min<int>(model.VarCount, int(model.MapNames.size()) - 1);
    QStringList names;
    for (int n = 1; n <= std::min(count, kHintedItems); ++n)
        names << u'"' + TextOfBytes(model.MapNames[std::size_t(n)]) + u'"';
    QString hint = QStringLiteral("MAP= asks for \"%1\"; %2 has %3 %4: %5")
                       .arg(asked, shown)
                       .arg(count)
                       .arg(count == 1 ? QStringLiteral("item") : QStringLiteral("items"),
                            names.join(QStringLiteral(", ")));
    if (count > kHintedItems)
        hint += QStringLiteral(" ... and %1 more; tessaview --items %2 lists them")
                    .arg(count - kHintedItems)
                    .arg(ShellWord(shown));
    return hint;
}

QString ColorNotFoundHint(const QString& colorValue)
{
    QStringList names;
    for (int j = 1; j <= kAllColorScaleCount; ++j)
        names << QString::fromLatin1(ScaleName(j));
    return QStringLiteral("COLOR= asks for \"%1\"; the scales are %2")
        .arg(colorValue, names.join(QStringLiteral(", ")));
}

QString NoteWithHint(const QString& note, const BatchOptionTexts& options, const MapModel& model,
                     const QString& fileName)
{
    if (note == MapNotFoundNote)
        return note + u'\n' + MapNotFoundHint(options[MAP], model, fileName);
    if (note == ColorNotFoundNote)
        return note + u'\n' + ColorNotFoundHint(options[COLOR]);
    return note;
}

} // namespace tv

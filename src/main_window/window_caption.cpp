/*
 * Joins the facts it is handed into one title and keeps no state; Qt's marker is escaped last,
 * over the finished text.
 */
#include "main_window/window_caption.h"

#include "map/color_scales.h"
#include "map/perceptual_scales.h"
#include "platform/file_names.h"
#include "platform/text_decoding.h"
#include "platform/text_rules.h"

namespace tv {

QString StripAmpersands(const QString& caption)
{
    QString out;
    // The cut comes before the stripping, so an "&" uses up one of the 14 characters:
    // "&Abcdefghijklmnop" gives the 13 letters "Abcdefghijklm".
    for (const QChar ch : CutToLength(caption, ColorScaleNameTable::kMaxCaptionLength))
        if (ch != QLatin1Char('&'))
            out += ch;
    return out;
}

namespace {
// Qt takes "[*]" in a title for its modified marker and shows "[*][*]" as "[*]".
QString LiteralTitle(QString caption)
{
    return caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}
} // namespace

QString WindowCaption(const CaptionFacts& facts)
{
    if (!facts.MapLoaded)
        return QStringLiteral("No map");
    // A reduction above 1 takes the place of the scale: 4 reads "1/4 pixel/cell", while 1 with a
    // scale of 3 reads "3 pixels/cell".
    QString caption = ShownFileName(FileNamePart(facts.MapFileName)) + QStringLiteral(", ")
                    + TextOfBytes(facts.MapName) + QStringLiteral(" (")
                    + StripAmpersands(QString::fromLatin1(ScaleCaption(facts.ColorScaleIndex)))
                    + QStringLiteral(", ")
                    + (facts.PixelReduction > 1
                           ? QStringLiteral("1/%1 pixel/cell, ").arg(facts.PixelReduction)
                           : QString::number(facts.PixelScale) + QStringLiteral(" pixels/cell, "));
    if (facts.Inverted)
        caption += QStringLiteral("inverted");
    caption += QLatin1Char(')');
    // The file name and the item name can both hold "[*]", so the whole caption is escaped.
    return LiteralTitle(caption);
}

} // namespace tv

#include "platform/picture_font.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QStringList>

namespace tv {

namespace {

constexpr int kPicturePixelSize = 12;
const char* const kPictureFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Loading the file itself keeps the face exact whatever fontconfig would
// substitute; without the file the installed family is asked for by name.
QString PictureFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kPictureFontFile));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QStringLiteral("DejaVu Sans") : families.first();
    }();
    return family;
}

// Text is measured against a bitmap, the device it is drawn on, so the
// screen's resolution never changes a picture's layout.
QFontMetrics PictureMetrics()
{
    static const QImage device(1, 1, QImage::Format_RGB32);
    return QFontMetrics(PictureFont(), &device);
}

} // namespace

QFont PictureFont()
{
    QFont font(PictureFamily());
    font.setPixelSize(kPicturePixelSize);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias
                                               | QFont::NoFontMerging));
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setKerning(false);
    return font;
}

int PictureTextHeight()
{
    return PictureMetrics().height();
}

int PictureTextWidth(const QString& text)
{
    return PictureMetrics().horizontalAdvance(text);
}

} // namespace tv

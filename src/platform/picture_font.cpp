#include "platform/picture_font.h"

#include <dlfcn.h>
#include <unistd.h>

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

bool UsePictureFontAlone()
{
    if (::access(kPictureFontFile, R_OK) != 0)
        return false;
    // Qt's own fontconfig, asked at run time so the build needs no headers
    // of it; not loaded means Qt takes its fonts some other way.
    void* library = ::dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return false;
    using Create = void* (*)();
    using AddFile = int (*)(void*, const unsigned char*);
    using SetCurrent = int (*)(void*);
    using Destroy = void (*)(void*);
    const auto create = reinterpret_cast<Create>(::dlsym(library, "FcConfigCreate"));
    const auto addFile = reinterpret_cast<AddFile>(::dlsym(library, "FcConfigAppFontAddFile"));
    const auto setCurrent = reinterpret_cast<SetCurrent>(::dlsym(library, "FcConfigSetCurrent"));
    const auto destroy = reinterpret_cast<Destroy>(::dlsym(library, "FcConfigDestroy"));
    bool used = false;
    if (create && addFile && setCurrent && destroy) {
        // An empty configuration but for the one file: no rules, no folders.
        // The current configuration is fontconfig's to release from here on.
        if (void* config = create()) {
            used = addFile(config, reinterpret_cast<const unsigned char*>(kPictureFontFile))
                && setCurrent(config);
            if (!used)
                destroy(config);
        }
    }
    ::dlclose(library);
    return used;
}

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

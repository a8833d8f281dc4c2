#include "batch/batch_names.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/number_text.h"

namespace tv {

namespace {

// Where the file-name part of a path begins: after its last "/".
qsizetype FileNameStart(const QString& path)
{
    return path.lastIndexOf(u'/') + 1;
}

// The first point of the file-name part, or -1.
qsizetype FirstPointOfFileName(const QString& path)
{
    return path.indexOf(u'.', FileNameStart(path));
}

// A real written with a decimal point whatever the user's locale, in the
// same form the keyword checks accept; nullopt unless it fits a 32-bit float.
std::optional<double> PointTextToReal(const QString& text)
{
    const auto value = TextToReal(text, QStringLiteral("."));
    if (!value || !ToFloat(*value))
        return std::nullopt;
    return static_cast<double>(*value);
}

} // namespace

QString NumberCode(double x)
{
    const float value = ToFloat(x).value_or(0.0f);   // anything else is no number for a name

    // The exact decimal digits of the float (at most 112 significant ones),
    // so that the rounding to three digits is our own: a tie goes away from
    // zero, 100.5 reads 101.
    // to_chars, not printf: the C library's locale may have another decimal
    // separator once the application has set it from the environment.
    char exact[160];
    const auto written = std::to_chars(exact, exact + sizeof exact - 1,
                                       std::fabs(static_cast<double>(value)),
                                       std::chars_format::scientific, 120);
    *written.ptr = '\0';
    // exact: d.ddd...e[+-]xx
    int digits[3] = {exact[0] - '0', exact[2] - '0', exact[3] - '0'};
    int e = std::atoi(std::strchr(exact, 'e') + 1);
    if (exact[4] >= '5' && value != 0.0f) {
        int i = 2;
        while (i >= 0 && digits[i] == 9) {
            digits[i] = 0;
            --i;
        }
        if (i >= 0) {
            ++digits[i];
        } else {
            digits[0] = 1;   // 9.995 -> 1.00 with the next exponent
            ++e;
        }
    }

    QString code;
    for (const int d : digits)
        code += QChar(u'0' + d);
    if (e == 0) {
        code += QStringLiteral("+00");
    } else {
        const int n = e - 2;
        code += n < 0 ? u'-' : u'+';
        code += QString::number(std::abs(n)).rightJustified(2, u'0');
    }
    return code;
}

QString PictureExtension(const QString& save)
{
    // Georeferenced pictures (batch/georeferenced_picture.h) keep their kind.
    for (const char* kept : {".png", ".tif", ".tiff", ".kmz"})
        if (save.endsWith(QLatin1String(kept), Qt::CaseInsensitive))
            return QLatin1String(kept);
    return QStringLiteral(".BMP");
}

QString SingleRunSaveName(const QString& save)
{
    const QString extension = PictureExtension(save);
    const qsizetype point = FirstPointOfFileName(save);
    if (point < 0)
        return save + extension;
    if (save.mid(point).compare(extension, Qt::CaseInsensitive) == 0)
        return save;
    return save.left(point) + extension;
}

LoadParts SplitLoadName(const QString& load)
{
    const qsizetype point = FirstPointOfFileName(load);
    if (point < 0)
        return {load, QStringLiteral(".TXT")};
    return {load.left(point), load.mid(point)};
}

QString SaveBase(const QString& save)
{
    const qsizetype point = FirstPointOfFileName(save);
    return point < 0 ? save : save.left(point);
}

std::optional<QString> RangePart(const QString& range)
{
    const qsizetype comma = range.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const auto bottom = PointTextToReal(range.left(comma));
    const auto top = PointTextToReal(range.mid(comma + 1));
    if (!bottom || !top)
        return std::nullopt;
    return NumberCode(*bottom) + NumberCode(*top);
}

QString NumberPart(int k)
{
    return QString::number(k).rightJustified(3, u'0');
}

QString DatePart(int year, int month, int day)
{
    return QString::number(year).rightJustified(4, u'0')
           + QString::number(month).rightJustified(2, u'0')
           + QString::number(day).rightJustified(2, u'0');
}

QString SeriesDataName(const LoadParts& load, const QString& datePart, int k)
{
    return load.Base + datePart + NumberPart(k) + load.Extension;
}

QString SeriesSaveName(const QString& saveBase, const QString& datePart, int k,
                       const QString& rangePart, const QString& extension)
{
    return saveBase + datePart + NumberPart(k) + rangePart + extension;
}

QString PosterSaveName(const QString& saveBase, const QString& firstDate, const QString& lastDate,
                       int lastK, const QString& rangePart, const QString& extension)
{
    const qsizetype fileStart = FileNameStart(saveBase);
    return saveBase.left(fileStart) + QStringLiteral("POSTER") + saveBase.mid(fileStart)
           + firstDate + u'-' + lastDate + NumberPart(lastK) + rangePart + extension;
}

} // namespace tv

/*
 * Works out where a saved picture lies on the map and writes that beside it. The raster's
 * geotransform is rescaled to the picture's pixels and shifted by its margin, either as world file
 * numbers or as a geotransform. SaveWorldFile puts the numbers into text, names the files after
 * the picture and writes each through an AtomicFile.
 */
#include "batch/world_file.h"

#include <charconv>

#include <QFileInfo>
#include <QIODevice>

#include "batch/picture_saving.h"
#include "platform/atomic_file.h"
#include "platform/file_names.h"

namespace tv {

const QString WorldFileValueNote = QStringLiteral("WorldFile must be YES or NO.");
const QString WorldFilePictureNote =
    QStringLiteral("WORLDFILE=YES needs a single picture saved as .png or .bmp.");
const QString WorldFileNoPlaceNote =
    QStringLiteral(": has no georeference; WORLDFILE=YES cannot place its picture.");

namespace {

QString Replaced(const QString& pictureName, const char* lower, const char* upper)
{
    // The ending is what follows the last dot. A name without a dot keeps its whole text and gains
    // an ending: "map" becomes "map.bpw".
    const qsizetype dot = pictureName.lastIndexOf(u'.');
    const QString ending = dot < 0 ? QString() : pictureName.mid(dot + 1);
    // The last test rules out endings without letters, such as "123", which equal their own upper
    // case. A mixed ending such as "Bmp" gets the lower-case form.
    const bool capital =
        !ending.isEmpty() && ending == ending.toUpper() && ending != ending.toLower();
    return (dot < 0 ? pictureName : pictureName.left(dot)) + u'.'
         + QLatin1String(capital ? upper : lower);
}

// Exactly: the shortest text that reads back as the same double.
QByteArray NumberText(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars ignores the locale, so the decimal sign is always a point; the shortest form of a
    // double fits well within 64 characters.
    return error == std::errc() ? QByteArray(buffer, int(end - buffer)) : QByteArray("0");
}

// Returns false in every case, so that a caller can report and leave in one statement.
bool Fail(const QString& fileName, const QString& reason, QString* error)
{
    if (error) {
        *error = QStringLiteral("Cannot create file \"%1\". %2")
                     .arg(ShownFileName(QFileInfo(fileName).absoluteFilePath()), reason);
    }
    return false;
}

bool WriteWhole(const QString& fileName, const QByteArray& bytes, QString* error)
{
    AtomicFile file(FileNameBytes(fileName));
    if (!file.Open())
        return Fail(fileName, file.Error(), error);
    if (file.Device()->write(bytes) != bytes.size()) {
        // The reason is fetched before Cancel, while the failed write is still the file's latest
        // event.
        const QString reason = file.WriteError();
        file.Cancel();
        return Fail(fileName, reason, error);
    }
    if (!file.Commit())
        return Fail(fileName, file.Error(), error);
    return true;
}

} // namespace

std::optional<bool> WorldFileWanted(const QString& value)
{
    // The comparison is exact: a lower-case "yes" gives nullopt, so the caller must upper-case the
    // value first.
    if (value.isEmpty() || value == QLatin1String("NO") || value == QLatin1String("FALSE"))
        return false;
    if (value == QLatin1String("YES") || value == QLatin1String("TRUE"))
        return true;
    return std::nullopt;
}

std::array<double, 6> WorldFileNumbers(const std::array<double, 6>& g, int pixelScale,
                                       int pixelReduction)
{
    // Pixels a raster cell, and the margin's width in pixels: one cell of
    // the grid drawn, which a reduced picture draws one pixel a block.
    const double s = pixelReduction > 1 ? 1.0 / pixelReduction : pixelScale;
    // A reduced picture's margin is one pixel, which spans a whole block. With k = 4, s is 0.25
    // and `at` is (0.5 - 1) / 0.25 = -2 raster cells.
    const double margin = pixelReduction > 1 ? 1.0 : pixelScale;
    // The centre of the picture's pixel (0, 0) in the raster's pixel
    // coordinates: half a pixel in, less the margin.
    const double at = (0.5 - margin) / s;
    // A world file lists g[4] before g[2]. For g = {100, 10, 0, 200, 0, -10} at scale 2, `at` is
    // -0.75: pixels measure 5 and -5, and the first centre is (92.5, 207.5).
    return {g[1] / s,
            g[4] / s,
            g[2] / s,
            g[5] / s,
            g[0] + at * g[1] + at * g[2],
            g[3] + at * g[4] + at * g[5]};
}

std::array<double, 6> PictureGeoTransform(const std::array<double, 6>& g, int pixelScale,
                                          int pixelReduction)
{
    const double s = pixelReduction > 1 ? 1.0 / pixelReduction : pixelScale;
    const double margin = pixelReduction > 1 ? 1.0 : pixelScale;
    // The corner of the picture's pixel (0, 0) in the raster's pixel coordinates.
    const double at = -margin / s;
    // With the same g and scale, `at` is -1 and the corner is (90, 210), half a pixel out from the
    // centre WorldFileNumbers gives.
    return {g[0] + at * g[1] + at * g[2], g[1] / s, g[2] / s,
            g[3] + at * g[4] + at * g[5], g[4] / s, g[5] / s};
}

QString WorldFileName(const QString& pictureName)
{
    return IsPngName(pictureName) ? Replaced(pictureName, "pgw", "PGW")
                                  : Replaced(pictureName, "bpw", "BPW");
}

QString PrjFileName(const QString& pictureName)
{
    return Replaced(pictureName, "prj", "PRJ");
}

bool SaveWorldFile(const DataSource& source, int pixelScale, int pixelReduction,
                   const QString& pictureName, QString* error)
{
    QByteArray text;
    for (const double number : WorldFileNumbers(source.GeoTransform, pixelScale, pixelReduction))
        text += NumberText(number) + '\n';
    // The world file comes first: if it fails no .prj is tried, but if the .prj fails the world
    // file already written stays.
    if (!WriteWhole(WorldFileName(pictureName), text, error))
        return false;
    if (source.CrsWkt.empty())
        return true;
    return WriteWhole(PrjFileName(pictureName), QByteArray::fromStdString(source.CrsWkt) + '\n',
                      error);
}

} // namespace tv

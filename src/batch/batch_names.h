#pragma once
// Names of the files a batch run reads and writes, and the parts they are
// formed from. The point that splits base from extension is the first point
// of the file-name part (after the last "/"), never one in a folder name.

#include <optional>

#include <QString>

namespace tv {

// The code of a real for output names: 35.5 -> "355-01", 0 -> "000+00";
// three significant digits, a tie rounded away from zero, no minus sign.
QString NumberCode(double x);

// The extension of every picture named after SAVE: ".png" when the value ends
// in ".png" in any letter case (those pictures are written as PNG), likewise
// ".tif", ".tiff" (GeoTIFF) and ".kmz" (KMZ), else ".BMP".
QString PictureExtension(const QString& save);

// Output name of a single run: SAVE=out -> out.BMP, out.bmp and out.BMP stay
// as they are, OUT.GIF -> OUT.BMP, OUT.V2.BMP -> OUT.BMP,
// maps.1/out -> maps.1/out.BMP. With ".png" in place of ".BMP" for a value
// ending in .png: out.png and out.PNG stay, out.v2.png -> out.png.
QString SingleRunSaveName(const QString& save);

struct LoadParts {
    QString Base;        // up to the first point of the file-name part
    QString Extension;   // the point and what follows, or ".TXT" without a point
};
LoadParts SplitLoadName(const QString& load);

// SAVE up to the first point of its file-name part.
QString SaveBase(const QString& save);

// NumberCode of the bottom then of the top, each read with a decimal point
// whatever the locale; nullopt when RANGE is not two numbers that fit a float.
std::optional<QString> RangePart(const QString& range);

// k with "0" in front until it has 3 characters.
QString NumberPart(int k);

// year (4), month (2), day (2), with "0" in front as needed.
QString DatePart(int year, int month, int day);

// Series and poster data file: base + date + number + extension.
QString SeriesDataName(const LoadParts& load, const QString& datePart, int k);
// Series picture: save base + date + number + range part + extension
// (PictureExtension of SAVE).
QString SeriesSaveName(const QString& saveBase, const QString& datePart, int k,
                       const QString& rangePart, const QString& extension);
// Poster: "POSTER" in front of the file-name part of the save base, then first
// date, "-", last date, last number, range part, extension.
QString PosterSaveName(const QString& saveBase, const QString& firstDate, const QString& lastDate,
                       int lastK, const QString& rangePart, const QString& extension);

} // namespace tv

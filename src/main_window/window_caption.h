#pragma once
// The main window's caption: the map file, the map item, the colour scale,
// the pixel scale and whether the scale is inverted, or "No map".

#include <string>

#include <QString>

namespace tv {

// The first 14 characters of a colour scale caption without their "&".
QString StripAmpersands(const QString& caption);

// What the caption tells of.
struct CaptionFacts {
    bool MapLoaded = false;
    QString MapFileName;       // the whole name; the caption shows its file part
    std::string MapName;       // the shown item's name, as the file gave its bytes
    int ColorScaleIndex = 1;   // 1..kAllColorScaleCount
    int PixelScale = 1;
    int PixelReduction = 1; // 1/k pixel a cell when above 1
    bool Inverted = false;
};

// The caption as the window title takes it: Qt's "[*]" marker escaped, so a
// name holding "[*]" shows as it is.
QString WindowCaption(const CaptionFacts& facts);

} // namespace tv

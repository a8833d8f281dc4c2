#pragma once
// The font of the picture labels: DejaVu Sans at one fixed pixel size with
// antialiasing off, so a picture holds only scale colours, black and white
// and looks the same on every machine. Needs a QGuiApplication.

#include <QFont>
#include <QString>

namespace tv {

QFont PictureFont();

// For a run that shows no window: the font set-up Qt makes next holds the
// picture font alone, so the system's font configuration and every font
// installed are never read. Call before the QGuiApplication exists. False,
// changing nothing, where the picture font's file or fontconfig is missing.
bool UsePictureFontAlone();
int PictureTextHeight();                  // T: the font's line height
int PictureTextWidth(const QString& text);

} // namespace tv

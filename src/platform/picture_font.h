#pragma once
// The font of the picture labels: DejaVu Sans at one fixed pixel size with
// antialiasing off, so a picture holds only scale colours, black and white
// and looks the same on every machine. Needs a QGuiApplication.

#include <QFont>
#include <QString>

namespace tv {

QFont PictureFont();
int PictureTextHeight();                  // T: the font's line height
int PictureTextWidth(const QString& text);

} // namespace tv

#pragma once
// The bitmap with a drawing surface that pictures are made on: a QImage in
// Format_RGB32, set from the program's packed colour values (red in the low byte).

#include <cstdint>

#include <QImage>
#include <QRect>
#include <QString>

namespace tv {

// 0x00BBGGRR -> the QRgb of that colour.
inline QRgb RgbOfColorValue(std::uint32_t colorValue)
{
    return qRgb(colorValue & 0xFF, (colorValue >> 8) & 0xFF, (colorValue >> 16) & 0xFF);
}
// QRgb -> 0x00BBGGRR.
inline std::uint32_t ColorValueOfRgb(QRgb rgb)
{
    return static_cast<std::uint32_t>(qRed(rgb)) | (static_cast<std::uint32_t>(qGreen(rgb)) << 8)
         | (static_cast<std::uint32_t>(qBlue(rgb)) << 16);
}

// A new RGB32 bitmap of the given size, or a null image when it cannot be allocated.
QImage NewBitmap(int width, int height);

// Text in the picture font, black on a white cell (its advance width by the
// font's line height), with its top-left corner at (x, y).
void DrawPictureText(QImage& image, int x, int y, const QString& text);

// Plain pixel copy of `source` rectangle onto `target` at `destination`
// (same size, no scaling).
void CopyRect(QImage& target, const QRect& destination, const QImage& source, const QRect& sourceRect);

} // namespace tv

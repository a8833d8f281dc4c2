#include "platform/bitmap_canvas.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>

#include "platform/picture_font.h"

namespace tv {

QImage NewBitmap(int width, int height)
{
    if (width <= 0 || height <= 0)
        return QImage();
    // QImage gives a null image (with a warning) when the memory is not there.
    return QImage(width, height, QImage::Format_RGB32);
}

void DrawPictureText(QImage& image, int x, int y, const QString& text)
{
    if (image.isNull() || text.isEmpty())
        return;
    QPainter painter(&image);
    const QFont font = PictureFont();
    const QFontMetrics metrics(font, &image);
    // The text stands on its own white cell, so a later label covers an
    // earlier one it overlaps instead of mingling with it.
    painter.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), Qt::white);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.drawText(x, y + metrics.ascent(), text);
}

void CopyRect(QImage& target, const QRect& destination, const QImage& source, const QRect& sourceRect)
{
    if (target.isNull() || source.isNull() || destination.size() != sourceRect.size())
        return;
    // Clip the pair of rectangles together to both images.
    QRect from = sourceRect.intersected(source.rect());
    QRect to = from.translated(destination.topLeft() - sourceRect.topLeft()).intersected(target.rect());
    from = to.translated(sourceRect.topLeft() - destination.topLeft());
    if (to.isEmpty())
        return;
    const QImage rgb = source.format() == QImage::Format_RGB32 ? source
                                                                : source.convertToFormat(QImage::Format_RGB32);
    if (target.format() != QImage::Format_RGB32)
        target = target.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < to.height(); ++row) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(from.top() + row)) + from.left();
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(to.top() + row)) + to.left();
        std::copy(in, in + to.width(), out);
    }
}

} // namespace tv

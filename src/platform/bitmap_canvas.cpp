#include "platform/bitmap_canvas.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include <sys/mman.h>

#include <QFontMetrics>
#include <QPainter>

#include "platform/picture_font.h"

namespace tv {

namespace {

// Below this a bitmap comes from the heap like any other.
constexpr std::size_t kLargeBitmapBytes = std::size_t{8} << 20;
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

struct Mapping {
    void* address;
    std::size_t bytes;
};

void Unmap(void* info)
{
    const auto* mapping = static_cast<Mapping*>(info);
    ::munmap(mapping->address, mapping->bytes);
    delete mapping;
}

// A large picture gets its own mapping in huge pages where the system
// offers them: the first touch of each page is most of the cost of filling
// a fresh picture of hundreds of megabytes, and huge pages make those
// touches 512 times fewer.
QImage MappedBitmap(int width, int height)
{
    const std::size_t stride = std::size_t(width) * 4;   // RGB32 rows need no padding
    const std::size_t bytes = (stride * std::size_t(height) + kHugePageBytes - 1) / kHugePageBytes
                            * kHugePageBytes;
    void* address = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return QImage();
#ifdef MADV_HUGEPAGE
    ::madvise(address, bytes, MADV_HUGEPAGE);
#endif
    auto* mapping = new (std::nothrow) Mapping{address, bytes};
    if (!mapping) {
        ::munmap(address, bytes);
        return QImage();
    }
    QImage image(static_cast<uchar*>(address), width, height, static_cast<qsizetype>(stride),
                 QImage::Format_RGB32, &Unmap, mapping);
    if (image.isNull())
        Unmap(mapping);
    return image;
}

} // namespace

QImage NewBitmap(int width, int height)
{
    if (width <= 0 || height <= 0)
        return QImage();
    if (std::size_t(width) * std::size_t(height) * 4 >= kLargeBitmapBytes)
        return MappedBitmap(width, height);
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

#pragma once
// Whether a picture can be made at all. One rule for the reader (a grid that
// cannot be drawn even at 1 pixel per cell is refused before its index takes
// gigabytes), the drawing and the poster sheet. Plain C++.

#include <cstdint>
#include <limits>

namespace tv {

// Bytes of an RGB32 picture: a BMP's 32-bit size fields and QImage's
// int-based scan-line arithmetic both stop at 2^31 - 1.
inline constexpr std::int64_t kMaxPictureBytes = std::numeric_limits<std::int32_t>::max();
// Pixels a side: the painter's fixed-point text coordinates lose precision beyond 2^24.
inline constexpr std::int64_t kMaxPictureSide = std::int64_t{1} << 24;
// Room for the label text when only the grid's size is known: the picture
// font's line height is far below this.
inline constexpr std::int64_t kMaxTextHeight = 64;

constexpr bool PictureFits(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide
        && width * height * 4 <= kMaxPictureBytes;
}

// Pixels of the picture of a grid of maxColumn + 1 by maxRow + 1 cells at
// `pixelScale` pixels a cell, with labels `textHeight` pixels high: the grid,
// then the bar's band of 5 cells, the ticks' band of 1 and the labels with a
// cell below them.
constexpr std::int64_t PictureWidth(std::int64_t maxColumn, std::int64_t pixelScale)
{
    return (maxColumn + 1) * pixelScale;
}
constexpr std::int64_t PictureHeight(std::int64_t maxRow, std::int64_t pixelScale,
                                     std::int64_t textHeight)
{
    return textHeight + (maxRow + 8) * pixelScale;
}
// At 1/k pixel a cell the picture shows a grid of ceil(n / k) cells for
// every n data cells a side, with the same empty margin of one cell around:
// the largest grid row or column number of that grid, from the model's.
constexpr std::int64_t ReducedMax(std::int64_t max, std::int64_t reduction)
{
    return max < 1 || reduction <= 1 ? max : (max - 1 + reduction - 1) / reduction + 1;
}

// The reductions a picture can be drawn at: 1/2, 1/4, ... 1/64 pixel a cell.
inline constexpr int kMaxPixelReduction = 64;
constexpr bool IsPixelReduction(std::int64_t k)
{
    return k >= 2 && k <= kMaxPixelReduction && (k & (k - 1)) == 0;
}

// The rows of the grid alone, at the picture's top.
constexpr std::int64_t GridHeight(std::int64_t maxRow, std::int64_t pixelScale)
{
    return (maxRow + 1) * pixelScale;
}

} // namespace tv

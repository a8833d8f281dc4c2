#pragma once
// A georeferenced picture (GeoTIFF, KMZ) made by the raster reader program,
// which links GDAL, from a picture the program drew. The request and the
// answer are memory files (memfd), each beginning with a fixed header; the
// picture's pixels come apart, over a stream, as rows of red, green, blue
// bytes, top row first, so that neither side need hold them all. The
// answer is the file's bytes, or the reason none could be made, checked by
// the program before anything is written (batch/georeferenced_picture.h).

#include <cstdint>

namespace tv {

// The reader program's argument that asks for this work in place of a read.
inline constexpr char kGeoPictureMode[] = "--georeferenced-picture";

// Where the reader finds the request and the rows; its answer goes to descriptor 3.
inline constexpr int kGeoPictureRequestFd = 5;
inline constexpr int kGeoPictureRowsFd = 6;

enum class GeoPictureKind : std::uint32_t { GeoTiff = 1, Kmz = 2 };

struct GeoPictureRequest {
    static constexpr std::uint64_t kMagic = 0x3151'5250'4f45'4754ull; // "TGEOPRQ1"
    std::uint64_t Magic = kMagic;
    GeoPictureKind Kind = GeoPictureKind::GeoTiff;
    std::uint32_t Width = 0; // the whole picture
    std::uint32_t Height = 0;
    // The grid's cells, margins left out (a KMZ's ground overlay).
    std::uint32_t GridLeft = 0;
    std::uint32_t GridTop = 0;
    std::uint32_t GridWidth = 0;
    std::uint32_t GridHeight = 0;
    // Rows [BarTop, Height): the colour bar, ticks and labels (a KMZ's screen overlay).
    std::uint32_t BarTop = 0;
    // GDAL's order, for the picture's pixels: pixel (0, 0)'s corner first.
    double GeoTransform[6] = {};
    std::uint64_t WktBytes = 0;   // the CRS as WKT, right after this header
    std::uint64_t TitleBytes = 0; // UTF-8, after the WKT: a KMZ's name
};

struct GeoPictureAnswer {
    static constexpr std::uint64_t kMagic = 0x3141'5250'4f45'4754ull; // "TGEOPRA1"
    std::uint64_t Magic = kMagic;
    std::uint32_t Made = 0; // 1: the file's bytes follow; 0: the reason, in UTF-8
    std::uint32_t Unused = 0;
    std::uint64_t Bytes = 0;
};

// A reason longer than this is no honest reader's.
inline constexpr std::uint64_t kGeoPictureMaxReasonBytes = 4096;

} // namespace tv

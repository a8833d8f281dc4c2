#pragma once
// What the program and the raster reader say to each other in a session
// (map/raster_session.h): fixed-size requests from the program, and replies
// of a fixed header and its bytes from the reader. Plain C++, shared by both.
// The reader may have been subverted by the file it reads, so the program
// takes nothing from a reply before it has checked it (raster_session.cpp).

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "map/map_model.h"

namespace tv::session {

inline constexpr std::uint32_t kReplyMagic = 0x53525654u; // "TVRS"

enum class Ask : std::uint32_t { Window = 1, Ranges = 2 };

struct Request {
    std::uint32_t ask = 0;
    std::int32_t band = 0; // 1..bands
    std::int32_t col0 = 0, row0 = 0, cols = 0, rows = 0;
    std::int32_t outCols = 0, outRows = 0;
};

enum class Status : std::uint32_t { Ok = 0, Bad = 1, NotRaster = 2 };

struct ReplyHeader {
    std::uint32_t magic = kReplyMagic;
    std::uint32_t status = 0;
    std::uint64_t bytes = 0; // that follow
};

// What the reader tells of the file once opened.
struct Info {
    int columns = 0;
    int rows = 0;
    int bands = 0;
    std::vector<std::string> names; // [1..bands], slot 0 unused: the items' names
    DataSource source;              // NoData and Categories [1..bands]
    int blockColumns = 1;           // the first band's block
    int blockRows = 1;
    std::vector<std::pair<int, int>> overviews; // the first band's: columns, rows, largest first
    std::string note; // bands beyond those taken, bands of other types; else empty
};

// The reply's bytes of an Info; InfoOf takes them back, nullopt unless they
// are whole and every count and name is one a model could hold (at most
// `maxBands` bands).
std::string BytesOf(const Info& info);
std::optional<Info> InfoOf(const std::string& bytes, int maxBands);

} // namespace tv::session

// The map data file reader on any bytes. It must never crash; a good read
// gives a model whose parts agree with each other; a refusal names the file
// and the line; the same bytes give the same result in memory, from a file,
// and with every LF written as CR LF.

#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <utility>

#include "fuzz_target.h"
#include "map/map_reader.h"
#include "map_reader_checks.h"

namespace tv {
namespace {

void CheckModel(const MapModel& m)
{
    const std::string shape = "CellCount " + std::to_string(m.CellCount) + ", VarCount " +
                              std::to_string(m.VarCount) + ", MaxColumn " +
                              std::to_string(m.MaxColumn) + ", MaxRow " + std::to_string(m.MaxRow);
    FUZZ_CHECK(m.VarCount >= 1 && m.VarCount <= kMaxMapItems, shape);
    FUZZ_CHECK(m.CellCount >= 0, shape);
    FUZZ_CHECK(m.MaxColumn >= 2 && m.MaxRow >= 2, shape);
    const std::size_t perItem = static_cast<std::size_t>(m.VarCount) + 1;
    FUZZ_CHECK(m.MapValueIndex.size() == perItem, shape);
    FUZZ_CHECK(m.MapNames.size() == perItem, shape);
    FUZZ_CHECK(m.VarMinimum.size() == perItem, shape);
    FUZZ_CHECK(m.VarMaximum.size() == perItem, shape);
    const std::size_t perLine = static_cast<std::size_t>(m.CellCount) + 1;
    FUZZ_CHECK(m.CellRows.size() == perLine, shape);
    FUZZ_CHECK(m.CellColumns.size() == perLine, shape);
    FUZZ_CHECK(m.Cells.size() == static_cast<std::size_t>(m.GridRows()) * m.GridColumns(), shape);

    for (int n = 1; n <= m.VarCount; ++n) {
        const std::string item = "map item " + std::to_string(n) + ", " + shape;
        FUZZ_CHECK(m.MapValueIndex[n] >= 1 && m.MapValueIndex[n] <= m.VarCount, item);
        const std::string& name = m.MapNames[n];
        FUZZ_CHECK(name.size() <= static_cast<std::size_t>(kMaxMapNameLength), item + ": " + name);
        FUZZ_CHECK(name.find('\n') == std::string::npos, item);
        FUZZ_CHECK(TrimName(name) == name, item + ": name not trimmed: [" + name + "]");
    }
    for (int p = 1; p <= m.VarCount; ++p) {
        const float bottom = m.VarMinimum[p], top = m.VarMaximum[p];
        const std::string range = "value position " + std::to_string(p) + ": " +
                                  std::to_string(bottom) + ".." + std::to_string(top);
        FUZZ_CHECK(std::isfinite(bottom) && std::isfinite(top), range);
        // Equal ends become bottom + 1, which a float far from zero cannot hold.
        FUZZ_CHECK(top != bottom || bottom + 1.0f == bottom, range);
    }

    // The margin stays empty; a cell holds values exactly when a line named it.
    std::set<std::pair<int, int>> named;
    for (int k = 1; k <= m.CellCount; ++k) {
        const int r = m.CellRows[k], c = m.CellColumns[k];
        const std::string line = "cell line " + std::to_string(k) + " at row " +
                                 std::to_string(r) + ", column " + std::to_string(c) + ", " + shape;
        FUZZ_CHECK(r >= 1 && r < m.MaxRow && c >= 1 && c < m.MaxColumn, line);
        FUZZ_CHECK(m.Cell(r, c) != nullptr, line);
        named.insert({r, c});
    }
    std::size_t filled = 0;
    for (int r = 0; r <= m.MaxRow; ++r) {
        for (int c = 0; c <= m.MaxColumn; ++c) {
            const std::uint32_t at = m.Cells[static_cast<std::size_t>(r) * m.GridColumns() + c];
            if (at == kEmptyCell)
                continue;
            ++filled;
            const std::string cell = "cell at row " + std::to_string(r) + ", column " +
                                     std::to_string(c) + ", " + shape;
            FUZZ_CHECK(r != 0 && r != m.MaxRow && c != 0 && c != m.MaxColumn, cell + " in the margin");
            FUZZ_CHECK(named.count({r, c}) == 1, cell + " that no line named");
            FUZZ_CHECK(static_cast<std::size_t>(at) + m.VarCount <= m.Values.size(), cell);
            for (int p = 0; p < m.VarCount; ++p)
                FUZZ_CHECK(std::isfinite(m.Cell(r, c)[p]), cell);
        }
    }
    FUZZ_CHECK(filled == named.size(), shape);
}

void CheckResult(const MapReadResult& r, std::string_view text)
{
    FUZZ_CHECK(r.status != MapReadStatus::CannotOpen, Describe(r));
    if (r.status == MapReadStatus::Ok) {
        FUZZ_CHECK(r.error.empty(), Describe(r));
        CheckModel(r.model);
        return;
    }
    // "fuzz.txt, line 7: ...", the line one the text has.
    const std::string prefix = std::string(kDisplayName) + ", line ";
    FUZZ_CHECK(r.error.compare(0, prefix.size(), prefix) == 0, Describe(r));
    std::size_t i = prefix.size();
    long long line = 0;
    while (i < r.error.size() && r.error[i] >= '0' && r.error[i] <= '9')
        line = line * 10 + (r.error[i++] - '0');
    const long long lines = 1 + std::count(text.begin(), text.end(), '\n');
    FUZZ_CHECK(line >= 1 && line <= lines, Describe(r) + " of " + std::to_string(lines) + " lines");
    FUZZ_CHECK(r.error.compare(i, 2, ": ") == 0 && r.error.size() > i + 2, Describe(r));
}

} // namespace
} // namespace tv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tv;
    static const fuzz::ScratchFolder scratch;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (GridTooLargeForFuzzing(text))
        return 0;

    const MapReadResult first = ParseMapData(text, kDisplayName);
    CheckResult(first, text);
    CheckSame(first, ParseMapData(text, kDisplayName), "read twice");

    const std::filesystem::path file = scratch.Path() / std::string(kDisplayName);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    CheckSame(first, ReadMapData(file.string()), "in memory, then from a file");

    // Carriage returns are blanks to the reader and a CR before a LF belongs
    // to the line end: CR LF line ends read exactly as LF ones.
    if (text.find('\r') == std::string_view::npos) {
        std::string crlf;
        crlf.reserve(text.size() * 2);
        for (const char c : text) {
            if (c == '\n')
                crlf += '\r';
            crlf += c;
        }
        CheckSame(first, ParseMapData(crlf, kDisplayName), "LF, then CR LF line ends");
    }
    return 0;
}

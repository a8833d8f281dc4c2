// A batch run keeps only the values of the item it draws: the same values at
// that position, the same messages, whichever way the file is read.

#include <bit>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "map/map_reader.h"
#include "map_reader_test_support.h"

namespace tv {
namespace {

using namespace tv::test;

// The options are taken by value and the changed copy is returned, so one entry of kWays can serve
// each position in turn.
MapReadOptions Keeping(MapReadOptions options, int position)
{
    // The position is captured by value, since the callback runs during the read, after this
    // function has returned.
    options.keepOnly = [position](const MapModel& header) {
        EXPECT_EQ(header.VarCount, 3);   // called with the header read
        return position;
    };
    return options;
}

TEST(MapReaderKept, OnePositionKeptHoldsItsValuesWithTheSameMessages)
{
    const std::string grid = GridFile();
    // The header announces 30 cell lines, so the case with an added line raises the count to 31;
    // otherwise the second line for cell 2 3 would lie past the last one counted. The bad number
    // in "\n1 1 x" sits in position 1 and must be reported even when position 2 or 3 is the one
    // kept.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"as written", grid},
        {"a cell named twice: the later line counts",
         Replace(grid, "30 3 6 5", "31 3 6 5") + "2 3 91 92 93\n"},
        {"a bad number where a position is not kept", Replace(grid, "\n1 1 ", "\n1 1 x") },
        {"a bad number in the last position", Replace(grid, "\n6 5 ", "\n6 5 1 2 x\n#")},
        {"a cell outside the grid", Replace(grid, "\n3 2 ", "\n3 9 ")},
        {"the file ends early", grid.substr(0, grid.size() - 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MapReadResult all = ParseMapData(c.text, "grid.txt", Sequential());
        for (const int position : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "position " << position);
            for (const auto& way : kWays) {
                SCOPED_TRACE(way.name);
                const MapReadResult kept = ParseMapData(c.text, "grid.txt", Keeping(way.options, position));
                EXPECT_EQ(kept.status, all.status);
                EXPECT_EQ(kept.error, all.error);
                // For a refused text the status and the message are all there is to compare.
                if (all.status != MapReadStatus::Ok)
                    continue;
                const MapModel& a = all.model;
                const MapModel& k = kept.model;
                EXPECT_EQ(k.KeptPosition, position);
                EXPECT_EQ(k.VarCount, a.VarCount);
                EXPECT_EQ(k.CellCount, a.CellCount);
                EXPECT_EQ(k.MapNames, a.MapNames);
                EXPECT_EQ(k.VarMinimum, a.VarMinimum);
                EXPECT_EQ(k.VarMaximum, a.VarMaximum);
                EXPECT_TRUE(k.CellRows.empty() && k.CellColumns.empty());
                EXPECT_EQ(k.Values.size() * 3, a.Values.size());
                EXPECT_EQ(k.ValueSlot(position), 0);
                // position % 3 + 1 picks another of the three positions: 1 gives 2, 2 gives 3 and
                // 3 gives 1. A position that was not kept must answer -1.
                EXPECT_EQ(k.ValueSlot(position % 3 + 1), -1);
                for (int r = 0; r <= a.MaxRow; ++r) {
                    for (int col = 0; col <= a.MaxColumn; ++col) {
                        const float* want = a.Cell(r, col);
                        const float* got = k.Cell(r, col);
                        // ASSERT rather than EXPECT: past this line a cell present in one model is
                        // present in both, so got[0] below is never read through a null pointer.
                        ASSERT_EQ(got == nullptr, want == nullptr) << r << "," << col;
                        if (want) {
                            // The kept model has one value a cell, at index 0, where the full one
                            // has it at position - 1. Comparing bits also tells 0 from -0.
                            EXPECT_EQ(std::bit_cast<std::uint32_t>(got[0]),
                                      std::bit_cast<std::uint32_t>(want[position - 1]))
                                << r << "," << col;
                        }
                    }
                }
            }
        }
        // No position, or one the file lacks: everything is kept.
        for (const int position : {0, 4, -1}) {
            const MapReadResult kept = ParseMapData(c.text, "grid.txt", Keeping(Sequential(), position));
            ExpectSameRead(all, kept);
            EXPECT_EQ(kept.model.KeptPosition, 0);
        }
    }
}

} // namespace
} // namespace tv

// Counts are only the file's word: a header may announce far more cell lines
// than the file holds. The reader must size its vectors by what it reads.
// This file replaces the global allocator with one that notes the largest
// single request, so the test can see what was asked for.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "map/map_reader.h"

namespace {
std::size_t largestRequest = 0;
}

void* operator new(std::size_t size)
{
    if (size > largestRequest)
        largestRequest = size;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tv {
namespace {

TEST(MapReaderMemory, HugeCountsInATinyFileAllocateOnlyForTheFile)
{
    const struct {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"two billion cell lines, one given", "2000000000 1 1 1\n1 A\n0\n1\n1 1 5\n",
         "grid.txt, line 6: the file ended after 1 of 2000000000 cell lines"},
        {"two billion cell lines of 100 values", "2000000000 100 1 1\n" + [] {
             std::string items;
             for (int n = 1; n <= 100; ++n)
                 items += std::to_string(n) + " V\n";
             return items;
         }() + "0\n1\n",
         "grid.txt, line 104: the file ended after 0 of 2000000000 cell lines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        largestRequest = 0;
        const tv::MapReadResult result = tv::ParseMapData(c.text, "grid.txt");
        EXPECT_EQ(result.status, tv::MapReadStatus::Malformed);
        EXPECT_EQ(result.error, c.error);
        EXPECT_LT(largestRequest, std::size_t{64} * 1024) << "largest single allocation";
    }
}

} // namespace
} // namespace tv

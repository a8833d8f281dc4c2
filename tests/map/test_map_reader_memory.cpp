// Counts are only the file's word: a header may announce far more cell lines
// than the file holds. The reader must size its vectors by what it reads.
// This file notes the largest single allocation request, so the test can see
// what was asked for: by replacing the global allocator, or, under
// ThreadSanitizer, whose runtime owns operator new and delete, through the
// sanitizer's allocation hook.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "map/map_reader.h"

#if defined(__SANITIZE_THREAD__)
#define TV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TV_THREAD_SANITIZER 1
#endif
#endif

namespace {
// The reader's threads allocate too.
std::atomic<std::size_t> largestRequest{0};

void NoteRequest(std::size_t size)
{
    std::size_t seen = largestRequest.load(std::memory_order_relaxed);
    while (size > seen && !largestRequest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}
} // namespace

#ifdef TV_THREAD_SANITIZER
extern "C" void __sanitizer_malloc_hook(const volatile void*, std::size_t size)
{
    NoteRequest(size);
}
extern "C" void __sanitizer_free_hook(const volatile void*) {}
#else
void* operator new(std::size_t size)
{
    NoteRequest(size);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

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
        EXPECT_LT(largestRequest.load(), std::size_t{64} * 1024) << "largest single allocation";
    }
}

} // namespace
} // namespace tv

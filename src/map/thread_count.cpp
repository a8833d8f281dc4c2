/*
 * Picks a thread count, letting a usable environment override win over the core count.
 */
#include "map/thread_count.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tv {

int DefaultThreadCount()
{
    if (const char* text = std::getenv("TESSAVIEW_THREADS")) {
        int count = 0;
        const char* const end = text + std::strlen(text);
        const auto [ptr, ec] = std::from_chars(text, end, count);
        // "8x", "0" and "257" all fall through to the core count.
        if (ec == std::errc() && ptr == end && ptr != text && count >= 1 && count <= kMaxThreads)
            return count;
    }
    // May be 0 when unknown, which the clamp raises to 1.
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp<unsigned>(cores, 1, kMaxThreads));
}

} // namespace tv

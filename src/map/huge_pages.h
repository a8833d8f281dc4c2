#pragma once
// Advice for large buffers that the reader fills once from front to back.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace tv {

// Large fresh buffers are filled once from front to back; on virtual
// machines a fault per 4 KiB page costs more than the filling itself, so ask
// for huge pages before the first touch. Only advice: ignored where unsupported.
inline void AdviseHugePages(const void* data, std::size_t bytes)
{
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (bytes < 4 * kHugePage)
        return;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t last = (start + bytes) / page * page;
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace tv

/*
 * Confines the calling process: resource limits first, then a system call filter that denies new
 * sockets and io_uring and allows the rest. A failed step returns its reason at once and leaves
 * the earlier limits in force, so callers go on only with an empty string.
 */
#include "raster_reader/sandbox.h"

#include <seccomp.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace tv {
namespace {

// AddressSanitizer's shadow takes terabytes of address space.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kShadowMemory = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kShadowMemory = true;
#else
constexpr bool kShadowMemory = false;
#endif
#else
constexpr bool kShadowMemory = false;
#endif

bool Limit(int resource, std::uint64_t value)
{
    // Soft and hard limits are both set, so an unprivileged process cannot raise them again.
    const rlimit limit{rlim_t(value), rlim_t(value)};
    return ::setrlimit(resource, &limit) == 0;
}

} // namespace

std::string EnterSandbox(std::uint64_t memoryBytes)
{
    if (!Limit(RLIMIT_CORE, 0))
        return "no core file limit";
    if (!kShadowMemory && !Limit(RLIMIT_AS, memoryBytes))
        return "no memory limit";
    // The result goes into a memory file, bounded as the memory is.
    if (!Limit(RLIMIT_FSIZE, memoryBytes))
        return "no file size limit";

    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr)
        return "no system call filter";
    // io_uring can make sockets without the socket call.
    const bool ruled =
        ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(socket), 0) == 0
        && ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(socketpair), 0) == 0
        && ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(io_uring_setup), 0) == 0;
    // No rule takes effect until the load, which is skipped if one could not be added.
    const int loaded = ruled ? ::seccomp_load(filter) : -1;
    ::seccomp_release(filter);
    // A failed load gives a negative errno, so -22 becomes 22 for strerror.
    if (loaded != 0)
        return std::string("the system call filter could not be loaded: ")
             + std::strerror(loaded < 0 ? -loaded : EINVAL);
    return {};
}

} // namespace tv

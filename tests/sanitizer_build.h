#pragma once
// Whether this build runs under a sanitizer that keeps shadow memory
// (AddressSanitizer: scripts/test.sh --sanitize, scripts/fuzz.sh; or
// ThreadSanitizer). The shadow takes terabytes of address space, so a test
// that limits the address space (RLIMIT_AS, ulimit -v), in itself or in a
// child, cannot run in such a build and skips itself:
//   if (tv::test::kShadowMemorySanitizer) GTEST_SKIP() << "...";

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TV_SHADOW_MEMORY_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TV_SHADOW_MEMORY_SANITIZER 1
#endif
#endif
#ifndef TV_SHADOW_MEMORY_SANITIZER
#define TV_SHADOW_MEMORY_SANITIZER 0
#endif

namespace tv::test {
inline constexpr bool kShadowMemorySanitizer = TV_SHADOW_MEMORY_SANITIZER != 0;
} // namespace tv::test

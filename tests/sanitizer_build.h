#pragma once
// Whether this build runs under AddressSanitizer (scripts/test.sh --sanitize,
// scripts/fuzz.sh). Its shadow memory takes terabytes of address space, so a
// test that limits the address space (RLIMIT_AS, ulimit -v), in itself or in a
// child, cannot run in such a build and skips itself:
//   if (tv::test::kAddressSanitizer) GTEST_SKIP() << "the address space limit cannot hold ASan's shadow";

#if defined(__SANITIZE_ADDRESS__)
#define TV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TV_ADDRESS_SANITIZER
#define TV_ADDRESS_SANITIZER 0
#endif

namespace tv::test {
inline constexpr bool kAddressSanitizer = TV_ADDRESS_SANITIZER != 0;
} // namespace tv::test

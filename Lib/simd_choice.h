// Which build of a vector kernel runs. Hot kernels are compiled twice, for
// the baseline instruction set and for AVX2, and the AVX2 build is chosen
// at run time when the processor has it; setting ZERNA_SIMD_BASELINE in the
// environment keeps the baseline build (the tests run both).
#pragma once

#include <cstdlib>

// Kernel helpers are inlined into each build of the kernel that calls them.
#define ZERNA_ALWAYS_INLINE inline __attribute__((always_inline))

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define ZERNA_HAVE_AVX2_PATH 1
#define ZERNA_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define ZERNA_HAVE_AVX2_PATH 0
#define ZERNA_TARGET_AVX2
#endif

namespace zlib {

inline bool simd_avx2() {
#if ZERNA_HAVE_AVX2_PATH
  return __builtin_cpu_supports("avx2") && std::getenv("ZERNA_SIMD_BASELINE") == nullptr;
#else
  return false;
#endif
}

}  // namespace zlib

// Sixteen-byte loads and stores of x86-64's 128-bit vectors, for the SSE2 and AVX2 files alone:
// unaligned loads and stores, and the non-temporal store with the fence that orders it.
//
// In an anonymous namespace, so that each file built for its own instruction set keeps its own copy.
#pragma once

// Elsewhere the header is empty, so that it still compiles alone on any target.
#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstdint>

namespace lls {
namespace {

inline __m128i LoadBytes(const void* from) { return _mm_loadu_si128(static_cast<const __m128i*>(from)); }
inline void StoreBytes(void* to, __m128i bytes) { _mm_storeu_si128(static_cast<__m128i*>(to), bytes); }
// A non-temporal store; `to` must be kStreamedStoreAlignment-aligned.
inline void StreamBytes(void* to, __m128i bytes) { _mm_stream_si128(static_cast<__m128i*>(to), bytes); }
inline constexpr uintptr_t kStreamedStoreAlignment = sizeof(__m128i);
// Non-temporal stores are weakly ordered: the fence completes them before any later store or read.
inline void FenceStreamedStores() { _mm_sfence(); }

}  // namespace
}  // namespace lls

#endif  // defined(__SSE2__)

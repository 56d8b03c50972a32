// What the x86-64 lanes (LanesSse2.h, LanesAvx2.h) share, for the files built for one of them alone:
// the lane arithmetic that the compiler's vector types give at any width, and the 16-byte slice
// stores, non-temporal ones with the fence that orders them.
//
// In an anonymous namespace, so that each file built for its own instruction set keeps its own copy.
#pragma once

// Elsewhere the header is empty, so that it still compiles alone on any target.
#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// A level's interleaves of 8-, 16-, 32- and 64-bit elements within each slice, the lower or the
// upper halves of `a` and `b`, for the level whose intrinsics begin with `prefix` (_mm, _mm256):
// each is one instruction, and its name is all that tells the levels apart.
#define LLS_X86_INTERLEAVE(prefix)                                                   \
  template <int kBits, bool kUpper>                                                 \
  static Vector Interleave(Vector a, Vector b) {                                    \
    if constexpr (kBits == 8) {                                                     \
      return kUpper ? prefix##_unpackhi_epi8(a, b) : prefix##_unpacklo_epi8(a, b);   \
    } else if constexpr (kBits == 16) {                                             \
      return kUpper ? prefix##_unpackhi_epi16(a, b) : prefix##_unpacklo_epi16(a, b); \
    } else if constexpr (kBits == 32) {                                             \
      return kUpper ? prefix##_unpackhi_epi32(a, b) : prefix##_unpacklo_epi32(a, b); \
    } else {                                                                        \
      static_assert(kBits == 64, "8-, 16-, 32- or 64-bit elements");                \
      return kUpper ? prefix##_unpackhi_epi64(a, b) : prefix##_unpacklo_epi64(a, b); \
    }                                                                               \
  }

namespace lls {
namespace {

// The compiler's vector types of 16 and 32 bytes: as a whole (what the intrinsics take), and as
// lanes of 16 and 32 bits. In the typedef form: GCC drops a vector size that depends on a template
// argument from an alias declaration.
template <size_t kBytes>
struct VectorTypes {
  typedef long long Vector __attribute__((vector_size(kBytes)));
  typedef uint16_t Words __attribute__((vector_size(kBytes)));
  typedef uint32_t Lanes32 __attribute__((vector_size(kBytes)));
  typedef int32_t SignedLanes32 __attribute__((vector_size(kBytes)));
};

// The operations written once for a `Vector` of 16 or 32 bytes: the compiler's vector types give
// each the one instruction of the width the file is built for. Sums and differences are taken on
// unsigned lanes, which wrap by definition.
// `Lanes` is the level's policy, which derives from this; a level whose vectors are more than one
// slice declares its own Slice and SliceOfEach, which hide the one-slice forms here.
template <size_t kVectorBytes, class Lanes>
struct X86Lanes : VectorTypes<kVectorBytes> {
  using typename VectorTypes<kVectorBytes>::Vector;
  using typename VectorTypes<kVectorBytes>::Words;
  using typename VectorTypes<kVectorBytes>::Lanes32;
  using typename VectorTypes<kVectorBytes>::SignedLanes32;

  // The lanes of 16 and of 32 bits a vector holds.
  static constexpr size_t kWords = sizeof(Vector) / sizeof(uint16_t);
  static constexpr size_t kLanes32 = sizeof(Vector) / sizeof(uint32_t);
  static constexpr ptrdiff_t kSliceBytes = sizeof(__m128i);
  static constexpr int32_t kSlices = static_cast<int32_t>(sizeof(Vector) / kSliceBytes);
  // Non-temporal stores go a slice at a time, so that rows need only a slice's alignment.
  static constexpr uintptr_t kStreamAlignment = kSliceBytes;

  static Vector Zero() { return Vector{}; }
  static Vector Broadcast32(int32_t value) { return Vector(SignedLanes32{} + value); }
  static Vector Load(const void* from) {
    Vector bytes;
    std::memcpy(&bytes, from, sizeof bytes);
    return bytes;
  }
  static void Store(void* to, Vector bytes) { std::memcpy(to, &bytes, sizeof bytes); }

  static Vector Add16(Vector a, Vector b) { return Vector(Words(a) + Words(b)); }
  static Vector Sub16(Vector a, Vector b) { return Vector(Words(a) - Words(b)); }
  static Vector Add32(Vector a, Vector b) { return Vector(Lanes32(a) + Lanes32(b)); }
  static Vector Sub32(Vector a, Vector b) { return Vector(Lanes32(a) - Lanes32(b)); }
  static Vector And(Vector a, Vector b) { return a & b; }
  static Vector Or(Vector a, Vector b) { return a | b; }
  template <int kBits>
  static Vector ShiftLeft32(Vector a) {
    return Vector(Lanes32(a) << kBits);
  }
  template <int kBits>
  static Vector ShiftRightSigned32(Vector a) {
    return Vector(SignedLanes32(a) >> kBits);
  }

  // A vector of one slice is its own slice, and the vector of each one's slice.
  template <int kSlice>
  static __m128i Slice(Vector bytes) {
    static_assert(kSlices == 1 && kSlice == 0, "a vector of more slices declares its own");
    return bytes;
  }
  template <int kSlice>
  static Vector SliceOfEach(const Vector (&vectors)[1]) {
    static_assert(kSlices == 1 && kSlice == 0, "a vector of more slices declares its own");
    return vectors[0];
  }

  // The first kCount slices of `bytes` to `to` on, `step` bytes apart, through the caches or around
  // them; `to` must be kStreamAlignment-aligned for the latter.
  template <int kCount = kSlices, int kSlice = 0>
  static void StoreSlices(void* to, ptrdiff_t step, Vector bytes) {
    _mm_storeu_si128(static_cast<__m128i*>(to), Lanes::template Slice<kSlice>(bytes));
    if constexpr (kSlice + 1 < kCount) {
      StoreSlices<kCount, kSlice + 1>(static_cast<uint8_t*>(to) + step, step, bytes);
    }
  }
  template <int kCount = kSlices, int kSlice = 0>
  static void StreamSlices(void* to, ptrdiff_t step, Vector bytes) {
    _mm_stream_si128(static_cast<__m128i*>(to), Lanes::template Slice<kSlice>(bytes));
    if constexpr (kSlice + 1 < kCount) {
      StreamSlices<kCount, kSlice + 1>(static_cast<uint8_t*>(to) + step, step, bytes);
    }
  }
  // The whole vector around the caches, a slice at a time.
  static void Stream(void* to, Vector bytes) { StreamSlices(to, kSliceBytes, bytes); }
  // Non-temporal stores are weakly ordered: the fence completes them before any later store or read.
  static void Fence() { _mm_sfence(); }

};

}  // namespace
}  // namespace lls

#endif  // defined(__SSE2__)

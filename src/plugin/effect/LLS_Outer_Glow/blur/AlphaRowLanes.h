// The alpha copies (AlphaRows.h) written once over an instruction set's lane operations `V`
// (LanesSse2.h, LanesAvx2.h): four vectors of pixels to one of samples and back a step, the rest of
// the row one pixel at a time.
//
// In an anonymous namespace: each level's file compiles its own copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blur/AlphaRows.h"
#include "blur/FixedPoint.h"

namespace lls {
namespace {

template <class V>
struct AlphaRowLanes {
  using Vector = typename V::Vector;
  static constexpr size_t kPixelBytes = 4;  // alpha, then three colour bytes
  // A vector of samples is four vectors of pixels.
  static constexpr size_t kPixelsPerStep = sizeof(Vector);
  static constexpr size_t kPixelVectors = kPixelsPerStep * kPixelBytes / sizeof(Vector);

  static void Gather(const uint8_t* pixels, uint8_t* samples, size_t count) {
    // A pixel read as a little-endian 32-bit lane has its alpha in the low byte.
    const Vector alphaMask = V::Broadcast32(kSampleMax);
    size_t x = 0;
    for (; x + kPixelsPerStep <= count; x += kPixelsPerStep) {
      const uint8_t* from = pixels + x * kPixelBytes;
      Vector alpha[kPixelVectors];
      for (size_t k = 0; k < kPixelVectors; ++k) {
        alpha[k] = V::And(V::Load(from + sizeof(Vector) * k), alphaMask);
      }
      // Each lane holds 0 ... 255, so neither pack saturates.
      const Vector low = V::Pack32To16(alpha[0], alpha[1]);
      const Vector high = V::Pack32To16(alpha[2], alpha[3]);
      V::Store(samples + x, V::InLaneOrder(V::Pack16To8(low, high)));
    }
    GatherAlphaRowScalar(pixels + x * kPixelBytes, samples + x, count - x);
  }

  static void Scatter(const uint8_t* samples, uint8_t* pixels, size_t count) {
    // The colour bytes of each pixel (the upper three of its little-endian 32-bit lane), which stay.
    const Vector colourMask = V::Broadcast32(static_cast<int32_t>(0xFFFFFF00u));
    size_t x = 0;
    for (; x + kPixelsPerStep <= count; x += kPixelsPerStep) {
      // The samples, each zero-extended into the low byte of a 32-bit lane, over the colour bytes.
      Vector alpha[kPixelVectors];
      V::Widen8To32(samples + x, alpha);
      uint8_t* to = pixels + x * kPixelBytes;
      for (size_t k = 0; k < kPixelVectors; ++k) {
        uint8_t* at = to + sizeof(Vector) * k;
        V::Store(at, V::Or(V::And(V::Load(at), colourMask), alpha[k]));
      }
    }
    ScatterAlphaRowScalar(samples + x, pixels + x * kPixelBytes, count - x);
  }
};

}  // namespace
}  // namespace lls

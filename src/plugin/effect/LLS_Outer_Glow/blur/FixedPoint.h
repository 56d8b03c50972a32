// The engine's fixed-point formats, stated once, and 32-bit wrap-around arithmetic without
// undefined behaviour (done in unsigned, converted back), which render/ uses too.
#pragma once

#include <cstdint>

namespace lls {

// 16.16 (blur distance, intensity, vertical scale): 65536 is 1.0; every value fits a signed 32-bit word.
inline constexpr int kFixed16FractionBits = 16;
inline constexpr int32_t kFixed16One = int32_t{1} << kFixed16FractionBits;

// 8.8 intermediate samples: 256 is 1.0; at most 65280 (255.0), so an unsigned 16-bit sample holds every one.
inline constexpr int kFixed8FractionBits = 8;
inline constexpr int32_t kIntermediateMax = 255 << kFixed8FractionBits;

// Vertical gain, 20 fraction bits: 1 << 20 is 1.0; the largest the driver forms is 1835008 (7.0 at r = 2).
inline constexpr int kGainFractionBits = 20;
// One half in the gain's format (524288), added before the final shift to round half up.
inline constexpr int32_t kGainRoundingHalf = int32_t{1} << (kGainFractionBits - 1);

// Largest 8-bit sample; destination samples clamp here.
inline constexpr int32_t kSampleMax = 255;

// Two's-complement 32-bit sum and difference, the engine's and the render geometry's alike: unsigned
// arithmetic wraps by definition, and the conversion back is modular on every compiler this builds
// with (and by rule from C++20).
constexpr int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace lls

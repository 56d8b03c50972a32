// The unfilter byte by byte, as the format defines it: the plain C++ level, and the vector levels'
// row ends. Bytes wrap modulo 256 throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "png/PngUnfilter.h"

namespace outerglow {

// The Paeth predictor: of the left, upper and upper-left bytes, the one nearest to a + b - c, ties
// going to a, then b.
inline uint8_t PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c);          // |p - a|
  const int pb = std::abs(a - c);          // |p - b|
  const int pc = std::abs(a + b - 2 * c);  // |p - c|
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Undoes `kFilter` over the row's bytes from index `from` on (a multiple of the pixel size), the
// bytes before it already undone in `out`. Front to back, each filtered byte read before its output
// byte is written, as UnfilterFunction asks.
template <RowFilter kFilter>
inline int Predicted(int a, int b, int c) {
  if constexpr (kFilter == RowFilter::kSub) return a;
  if constexpr (kFilter == RowFilter::kUp) return b;
  if constexpr (kFilter == RowFilter::kAverage) return (a + b) >> 1;
  if constexpr (kFilter == RowFilter::kPaeth) return PaethPredictor(a, b, c);
  return 0;
}

template <RowFilter kFilter, int kBytesPerPixel>
void UnfilterScalarFrom(const uint8_t* filtered, const uint8_t* prior, uint8_t* out, size_t bytes, size_t from) {
  constexpr size_t kPixel = kBytesPerPixel;
  // The first pixel has nothing to its left: a and c are 0.
  size_t i = from;
  for (; i < kPixel && i < bytes; ++i) out[i] = static_cast<uint8_t>(filtered[i] + Predicted<kFilter>(0, prior[i], 0));
  for (; i < bytes; ++i) {
    out[i] = static_cast<uint8_t>(filtered[i] + Predicted<kFilter>(out[i - kPixel], prior[i], prior[i - kPixel]));
  }
}

// A row stored as it is: moved, since `out` may overlap `filtered`.
inline void UnfilterNone(const uint8_t* filtered, const uint8_t*, uint8_t* out, size_t bytes) {
  std::memmove(out, filtered, bytes);
}

}  // namespace outerglow

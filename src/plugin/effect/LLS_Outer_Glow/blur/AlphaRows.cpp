// The alpha copies in plain C++.
#include "blur/AlphaRows.h"

namespace lls {
namespace {

constexpr size_t kPixelBytes = 4;  // alpha, then three colour bytes

}  // namespace

void GatherAlphaRowScalar(const uint8_t* pixels, uint8_t* samples, size_t count) {
  for (size_t x = 0; x < count; ++x) {
    samples[x] = pixels[x * kPixelBytes];
  }
}

void ScatterAlphaRowScalar(const uint8_t* samples, uint8_t* pixels, size_t count) {
  for (size_t x = 0; x < count; ++x) {
    pixels[x * kPixelBytes] = samples[x];
  }
}

}  // namespace lls

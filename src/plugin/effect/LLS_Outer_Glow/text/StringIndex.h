// The indices of the texts this effect asks the shared layer-style string table for.
#pragma once

#include <cstdint>

namespace lls {

enum class StringIndex : int32_t {
  Colour = 1,
  Blur = 4,
  Intensity = 5,
  OutOfMemory = 8,
  AboutOuterGlow = 12,
};

}  // namespace lls

// The render's peak memory, from the layer's size and the output size the module's frame setup asks for.
#include "RenderMemory.h"

#include <algorithm>

#include "MiniHost.h"

namespace outerglow {
namespace {

constexpr uint64_t kPixelBytes = minihost::kBytesPerPixel;
// 16 MiB: libpng's and zlib's state, the encoded file's first blocks, and the rounding of every
// allocation to whole pages; a 23200-pixel square measured 8 MiB above the pixels alone.
constexpr uint64_t kEncoderState = uint64_t{16} << 20;

uint64_t Side(int32_t side) { return side > 0 ? static_cast<uint64_t>(side) : 0; }

}  // namespace

uint64_t RenderMemoryNeed(int32_t layerWidth, int32_t layerHeight, int32_t outputWidth, int32_t outputHeight) {
  // Sides of at most 2^31 each: every product below fits in 64 bits.
  const uint64_t layer = kPixelBytes * Side(layerWidth) * Side(layerHeight);
  const uint64_t output = kPixelBytes * Side(outputWidth) * Side(outputHeight);
  return 2 * layer + 2 * output + kEncoderState;
}

}  // namespace outerglow

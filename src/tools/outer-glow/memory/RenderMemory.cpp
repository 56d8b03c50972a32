// The render's peak memory, from the layer's size and the output size the module's frame setup asks for.
#include "memory/RenderMemory.h"

#include <algorithm>

#include "MiniHost.h"
#include "png/PngStripDeflate.h"

namespace outerglow {
namespace {

constexpr uint64_t kPixelBytes = minihost::kBytesPerPixel;
// Small buffers (libpng's rows, the module's records, strings) and the page rounding of blocks.
constexpr uint64_t kSmallBuffers = uint64_t{2} << 20;

uint64_t Side(int32_t side) { return side > 0 ? static_cast<uint64_t>(side) : 0; }

}  // namespace

std::vector<uint64_t> ModuleWorkingBlocks(int32_t outputWidth, int32_t outputHeight) {
  const uint64_t width = Side(outputWidth);
  const uint64_t height = Side(outputHeight);
  return {width * height, 2 * width * height, 8 * std::max(width, height)};
}

uint64_t RenderMemoryNeed(int32_t layerWidth, int32_t layerHeight, int32_t outputWidth, int32_t outputHeight,
                          uint64_t readAheadBytes, int32_t canvasWidth, int32_t canvasHeight) {
  // Sides of at most 2^31 each: every product below fits in 64 bits.
  const uint64_t layer = kPixelBytes * Side(layerWidth) * Side(layerHeight);
  const uint64_t output = kPixelBytes * Side(outputWidth) * Side(outputHeight);
  const uint64_t canvas = kPixelBytes * Side(canvasWidth) * Side(canvasHeight);
  // What is encoded: the canvas when it is built apart, else the output itself.
  const int32_t resultWidth = canvas != 0 ? canvasWidth : outputWidth;
  const int32_t resultHeight = canvas != 0 ? canvasHeight : outputHeight;
  const uint64_t result = canvas != 0 ? canvas : output;
  const uint64_t decode = layer + readAheadBytes;
  const uint64_t render = 2 * layer + 2 * output;
  const uint64_t canvasBuilt = output + canvas;
  const uint64_t encode =
      result + 2 * MostImageDataBytes(resultWidth, resultHeight) + StripWorkspaceBytes(resultWidth);
  return std::max({decode, render, canvasBuilt, encode}) + kHeaderReadingBytes + kSmallBuffers;
}

}  // namespace outerglow

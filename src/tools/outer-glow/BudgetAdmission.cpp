// The memory budget asked for an image's whole render before its pixels are decoded.
#include "BudgetAdmission.h"

#include "RenderMemory.h"

namespace outerglow {

bool BudgetAdmission::Admit(uint32_t width, uint32_t height, std::string* error) {
  // Both sides are at most kMaxLayerSide here.
  const int32_t layerWidth = static_cast<int32_t>(width);
  const int32_t layerHeight = static_cast<int32_t>(height);
  // The module says how large the output will be, before any pixel is decoded.
  int32_t outputWidth = 0;
  int32_t outputHeight = 0;
  const int32_t code = host_.FrameSetup(layerWidth, layerHeight, settings_, &outputWidth, &outputHeight);
  if (code != velmora::Success) {
    *error = "the module's frame setup failed with code " + std::to_string(code);
    return false;
  }
  // The kept colour profile lives as long as the image.
  const uint64_t need = RenderMemoryNeed(layerWidth, layerHeight, outputWidth, outputHeight) +
                        (notes_ != nullptr ? notes_->chunks.HeldBytes() : 0);
  showsReading_ = progress_.ShowsStagesOf(int64_t{layerWidth} * layerHeight);
  // The thread's kept memory becomes this image's if the need is free now; before waiting it goes.
  if (reservation_.TryTake(budget_, need)) {
    constexpr uint64_t kPixelBytes = minihost::kBytesPerPixel;
    kept_.Admitted(kPixelBytes * width * height,
                   kPixelBytes * static_cast<uint32_t>(outputWidth) * static_cast<uint32_t>(outputHeight));
    return true;
  }
  kept_.Drop();
  if (reservation_.Take(budget_, need)) return true;
  *error = "is " + std::to_string(width) + " x " + std::to_string(height) + " pixels and its render needs " +
           ByteCountText(need) + " of memory at once, more than the budget of " + ByteCountText(budget_.total()) +
           " (--max-memory; by default the memory the system reports available)";
  return false;
}

void BudgetAdmission::RowsDecoded(uint64_t done, uint64_t total) {
  if (showsReading_) progress_.Stage("reading", done, total);
}

}  // namespace outerglow

// The memory budget asked for an image's whole render before its pixels are decoded.
#include "memory/BudgetAdmission.h"

#include <algorithm>

#include "glow/Finish.h"
#include "memory/RenderMemory.h"

namespace outerglow {

bool BudgetAdmission::BeginReading(std::string* error) {
  const uint64_t share = std::min(kHeaderReadingBytes, budget_.headers.total());
  if (budget_.headers.total() > 0 && header_.Take(budget_.headers, share)) return true;
  *error = "the memory budget of " + ByteCountText(budget_.total) + " leaves no room to read a file (--max-memory)";
  return false;
}

bool BudgetAdmission::Admit(uint32_t width, uint32_t height, uint64_t readAheadBytes, std::string* error) {
  // A stream's image is admitted as its header arrives, with all that its bytes may hold
  // (FrameSourcePng.cpp); the decode from those bytes is within that need.
  if (admitted_) return true;
  // Both sides are at most kMaxLayerSide here.
  const int32_t layerWidth = static_cast<int32_t>(width);
  const int32_t layerHeight = static_cast<int32_t>(height);
  // The module says how large the output will be, before any pixel is decoded.
  glow::ResultGeometry geometry;
  const int32_t code = glow::PlanResult(host_, layerWidth, layerHeight, settings_, canvas_, &geometry);
  if (code != velmora::Success) {
    *error = "the module's frame setup failed with code " + std::to_string(code);
    return false;
  }
  // A render scale that no host would render this layer at fails the image alone.
  if (!glow::CheckRenderScale(kRenderScaleOption, settings_, layerWidth, layerHeight, geometry, error)) {
    refusedAlone_ = true;
    return false;
  }
  const int32_t outputWidth = geometry.outputWidth;
  const int32_t outputHeight = geometry.outputHeight;
  // A canvas other than the output is built beside it (ApplyCanvas).
  const glow::CanvasGeometry& canvas = geometry.canvas;
  const bool apart = !glow::CanvasIsTheOutput(canvas, outputWidth, outputHeight);
  // The kept colour chunks live as long as the image.
  const uint64_t need = RenderMemoryNeed(layerWidth, layerHeight, outputWidth, outputHeight, readAheadBytes,
                                         apart ? canvas.width : 0, apart ? canvas.height : 0) +
                        (notes_ != nullptr ? notes_->chunks.HeldBytes() : 0);
  showsReading_ = progress_.ShowsStagesOf(int64_t{layerWidth} * layerHeight);
  // Waits for its turn, the memory kept for reuse freed first; the header's share is then covered.
  if (image_.Take(budget_.images, need)) {
    header_.Reset();
    admitted_ = true;
    // Paid for apart from the need, as kept memory is, and only where the budget has room for it.
    if (preparesRender_) {
      host_.PrepareRender(layerWidth, layerHeight, outputWidth, outputHeight,
                          ModuleWorkingBlocks(outputWidth, outputHeight));
    }
    return true;
  }
  // Past the whole budget, or past what it leaves beside the headers' share.
  const std::string room = need > budget_.total ? "the budget of " + ByteCountText(budget_.total)
                                                : "the " + ByteCountText(budget_.images.total()) +
                                                      " that the budget of " + ByteCountText(budget_.total) +
                                                      " leaves for an image beside reading headers";
  *error = "is " + std::to_string(width) + " x " + std::to_string(height) + " pixels and its render needs " +
           ByteCountText(need) + " of memory at once, more than " + room +
           " (--max-memory; by default the memory the system reports available or allows)";
  return false;
}

void BudgetAdmission::RowsDecoded(uint64_t done, uint64_t total) {
  if (showsReading_) progress_.Stage("reading", done, total);
}

}  // namespace outerglow

// What a host shows of the effect's output, after the render: the layer over its glow, the
// canvas, the background; and the result's geometry for a layer of a given size, from frame
// setup alone (what the tool's --print-geometry prints).
#pragma once

#include <cstdint>
#include <string>

#include "MiniHost.h"
#include "glow/Canvas.h"
#include "glow/Settings.h"

namespace glow {

// The finished result: the image to hand on (the render's own glow, or `canvasMemory` when the
// canvas is built apart from it) and where the layer lies in it.
struct Finished {
  minihost::RgbaImage* image = nullptr;
  CanvasGeometry canvas;
};

// The steps after a successful render of `layer` into `outcome`, in a host's order: the layer over
// its glow when `settings` composite, the canvas (the layer's place moves with it), the background.
// Each image is freed once no later step reads it: the layer after the composite, the glow when
// the canvas is built apart (its memory kept for the next render's result where memory is budgeted,
// minihost::KeepBytes). All images' pixels are in `order`.
enum class LayerMemory {
  Freed,
  Kept,  // as the glow's, for a caller that reads its next layer into kept memory
};
Finished FinishGlow(const Settings& settings, minihost::RgbaImage* layer, minihost::RenderOutcome* outcome,
                    minihost::RgbaImage* canvasMemory, minihost::PixelOrder order = minihost::PixelOrder::Rgba,
                    LayerMemory layerMemory = LayerMemory::Freed);

// Whether the result is the render's output itself, with no canvas built apart: then the steps
// after the render can run where the output is, a band of rows at a time (FinishGlowRows).
inline bool FinishesInPlace(const Settings& settings) { return settings.canvas == CanvasMode::Effect; }

// FinishGlow's steps, for settings that finish in place, on rows [firstRow, endRow) of the render's
// output (`width` x `height` pixels at `pixels`, rows packed, in `order`): the layer over them when
// `settings` composite, then the background. The rows' bytes are FinishGlow's.
void FinishGlowRows(const Settings& settings, const minihost::RgbaImage& layer, int32_t originX, int32_t originY,
                    uint8_t* pixels, int32_t width, int32_t height, int32_t firstRow, int32_t endRow,
                    minihost::PixelOrder order);

// Where a layer of a given size goes, from the module's frame setup alone: the output the
// effect asks for, and the canvas the result gets.
struct ResultGeometry {
  int32_t outputWidth = 0;
  int32_t outputHeight = 0;
  CanvasGeometry canvas;
};

// The geometry for a layer of this size with these settings; the frame setup's code (0 on success).
int32_t PlanResult(const minihost::Host& host, int32_t layerWidth, int32_t layerHeight,
                   const minihost::EffectSettings& effect, CanvasMode mode, ResultGeometry* geometry);

// Whether a host renders a layer of this size at the render scale `effect` hands over: at a reduced
// scale only a layer whose frame at full resolution stays within its limit. Per axis whose scale
// is not 1/1, the output side that frame setup gave (`geometry`) times the axis's denominator must
// not pass velmora::kMaxBufferSide; past it frame setup makes the side the limit itself, an output
// far larger than the layer needs. False with "<name> N/D is refused for a W x H layer: ...",
// naming the scale in lowest terms and the limit.
bool CheckRenderScale(const std::string& name, const minihost::EffectSettings& effect, int32_t layerWidth,
                      int32_t layerHeight, const ResultGeometry& geometry, std::string* error);

}  // namespace glow

// The steps after the render, and the geometry before it.
#include "glow/Finish.h"

#include <vector>

#include "glow/Composite.h"

namespace glow {
namespace {

void FreePixels(minihost::RgbaImage* image) { std::vector<uint8_t>().swap(image->pixels); }

}  // namespace

Finished FinishGlow(const Settings& settings, minihost::RgbaImage* layer, minihost::RenderOutcome* outcome,
                    minihost::RgbaImage* canvasMemory, minihost::PixelOrder order) {
  minihost::RgbaImage* glow = &outcome->glow;
  // Every pixel of the glow has the glow's colour: padding takes it, made transparent.
  velmora::Pixel pad{};
  if (!glow->pixels.empty()) {
    const uint8_t* red = glow->pixels.data() + (order == minihost::PixelOrder::Argb ? 1 : 0);
    pad = velmora::Pixel{0, red[0], red[1], red[2]};
  }
  if (settings.composite) CompositeLayerOverGlow(*layer, outcome->originX, outcome->originY, glow, order);
  Finished finished;
  finished.canvas =
      PlanCanvas(settings.canvas, layer->width, layer->height, glow->width, glow->height, outcome->originX,
                 outcome->originY);
  FreePixels(layer);
  finished.image = ApplyCanvas(finished.canvas, pad, glow, canvasMemory, order);
  if (finished.image != glow) FreePixels(glow);
  if (settings.background) FlattenOnto(*settings.background, finished.image, order);
  return finished;
}

int32_t PlanResult(const minihost::Host& host, int32_t layerWidth, int32_t layerHeight,
                   const minihost::EffectSettings& effect, CanvasMode mode, ResultGeometry* geometry) {
  ResultGeometry planned;
  int32_t originX = 0;
  int32_t originY = 0;
  const int32_t code = host.FrameSetup(layerWidth, layerHeight, effect, &planned.outputWidth, &planned.outputHeight,
                                       &originX, &originY);
  if (code != velmora::Success) return code;
  planned.canvas =
      PlanCanvas(mode, layerWidth, layerHeight, planned.outputWidth, planned.outputHeight, originX, originY);
  *geometry = planned;
  return code;
}

}  // namespace glow

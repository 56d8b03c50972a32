// The steps after the render, and the geometry before it.
#include "glow/Finish.h"

#include <utility>
#include <vector>

#include "BlockRecycler.h"
#include "glow/Composite.h"

namespace glow {
namespace {

// Turns a rendered glow into the final image, and works out that image's geometry beforehand.
// FinishGlow lays the layer over the glow, cuts or pads it to the canvas and flattens it last,
// giving up each buffer once it has been read for the last time. FinishGlowRows does the layer and
// the flattening in place on a band of rows, with no canvas step. PlanResult gets its sizes from
// the host's frame setup and uses the same PlanCanvas as FinishGlow; CheckRenderScale then judges
// those sizes.
void FreePixels(minihost::RgbaImage* image) { std::vector<uint8_t>().swap(image->pixels); }
void KeepPixels(minihost::RgbaImage* image) { minihost::KeepBytes(std::move(image->pixels)); }

// Whether an axis's output side at this scale stays within the host's limit at full resolution:
// always at 1/1; otherwise the side times the denominator, in 64 bits where frame setup's own
// 32-bit product may wrap, at most the limit. A negative side is never within it.
bool AxisFits(int32_t side, int32_t numerator, uint32_t denominator) {
  if (numerator == 1 && denominator == 1) return true;
  // The sign is tested first, as a negative side would turn into a huge unsigned number. The
  // numerator plays no part: a side of 5000 at 1/4 counts as 20000.
  return side >= 0 && static_cast<uint64_t>(side) * denominator <= uint64_t{velmora::kMaxBufferSide};
}

std::string FractionText(int32_t numerator, uint32_t denominator) {
  return std::to_string(numerator) + "/" + std::to_string(denominator);
}

}  // namespace

Finished FinishGlow(const Settings& settings, minihost::RgbaImage* layer, minihost::RenderOutcome* outcome,
                    minihost::RgbaImage* canvasMemory, minihost::PixelOrder order, LayerMemory layerMemory) {
  minihost::RgbaImage* glow = &outcome->glow;
  // Every pixel of the glow has the glow's colour: padding takes it, made transparent.
  velmora::Pixel pad{};
  // An empty glow has no first pixel to read, and `pad` then stays all zero.
  if (!glow->pixels.empty()) {
    const uint8_t* first = glow->pixels.data();
    const minihost::ChannelPlaces places = minihost::PlacesOf(order);
    pad = velmora::Pixel{0, first[places.red], first[places.green], first[places.blue]};
  }
  // Must follow the reading of `pad`: the layer may cover the glow's first pixel and replace its
  // colour.
  if (settings.composite) CompositeLayerOverGlow(*layer, outcome->originX, outcome->originY, glow, order);
  Finished finished;
  finished.canvas =
      PlanCanvas(settings.canvas, layer->width, layer->height, glow->width, glow->height, outcome->originX,
                 outcome->originY);
  // The composite was the last to read the layer's pixels, so they go before the canvas takes its
  // memory. The caller can't count on them after this call.
  if (layerMemory == LayerMemory::Kept) {
    KeepPixels(layer);
  } else {
    // Swapping with an empty vector gives up the capacity too, which clear() would keep.
    FreePixels(layer);
  }
  finished.image = ApplyCanvas(finished.canvas, pad, glow, canvasMemory, order);
  // When the canvas is the output, the result is the glow itself and its pixels must stay.
  if (finished.image != glow) KeepPixels(glow);
  // Comes after the padding so that the transparent border takes the background as well.
  if (settings.background) FlattenOnto(*settings.background, finished.image, order);
  // The image is either outcome->glow or *canvasMemory, so both must outlive its use.
  return finished;
}

void FinishGlowRows(const Settings& settings, const minihost::RgbaImage& layer, int32_t originX, int32_t originY,
                    uint8_t* pixels, int32_t width, int32_t height, int32_t firstRow, int32_t endRow,
                    minihost::PixelOrder order) {
  if (settings.composite) {
    CompositeLayerOverRows(layer, originX, originY, pixels, width, height, firstRow, endRow, order);
  }
  if (settings.background) {
    const size_t rowPixels = static_cast<size_t>(width);
    // `pixels` is the start of the whole glow, not of the band: at width 100, rows 10 to 13 start
    // at pixel 1000 and make one run of 400.
    FlattenRun(CompositeLoop::Vector, *settings.background,
               pixels + minihost::kBytesPerPixel * rowPixels * static_cast<size_t>(firstRow),
               rowPixels * static_cast<size_t>(endRow - firstRow), order);
  }
}

int32_t PlanResult(const minihost::Host& host, int32_t layerWidth, int32_t layerHeight,
                   const minihost::EffectSettings& effect, CanvasMode mode, ResultGeometry* geometry) {
  // Filled locally, so that a failed frame setup leaves the caller's geometry as it was.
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

bool CheckRenderScale(const std::string& name, const minihost::EffectSettings& effect, int32_t layerWidth,
                      int32_t layerHeight, const ResultGeometry& geometry, std::string* error) {
  // Both axes are tested before either answer is used, so the message can name both.
  const bool widthFits = AxisFits(geometry.outputWidth, effect.downsampleXNum, effect.downsampleXDen);
  const bool heightFits = AxisFits(geometry.outputHeight, effect.downsampleYNum, effect.downsampleYDen);
  if (widthFits && heightFits) return true;
  const std::string x = FractionText(effect.downsampleXNum, effect.downsampleXDen);
  const std::string y = FractionText(effect.downsampleYNum, effect.downsampleYDen);
  // At least one axis failed to get here, so a width that fits means the height did not.
  const std::string past = widthFits ? "height" : heightFits ? "width" : "width and height";
  *error = name + " " + (x == y ? x : x + "," + y) + " is refused for a " + std::to_string(layerWidth) + " x " +
           std::to_string(layerHeight) + " layer: its output's " + past + " at full resolution would pass " +
           std::to_string(velmora::kMaxBufferSide) +
           " pixels, and a host renders at a reduced scale only a layer within that limit";
  return false;
}

}  // namespace glow

// Render: the host clears the output and places the layer in it at the origin it
// reports; unless Blur is 0 the glow mask builder turns the alpha into the glow;
// then the host paints the glow colour over every pixel, keeping the alpha.
#include "render/Render.h"

#include "render/GlowMask.h"
#include "render/OutputGeometry.h"

namespace lls {
namespace {

using velmora::HostRect;
using velmora::Pixel;

// The context that iterate hands to Colourise; it lives on Render's stack for the iteration.
struct ColourContext {
  Pixel colour;  // alpha, red, green, blue; the alpha byte is never read
};

// Sets red, green and blue to the glow colour and keeps the alpha the earlier steps left.
int32_t Colourise(void* context, int32_t /*x*/, int32_t /*y*/, Pixel* /*inPixel*/, Pixel* outPixel) {
  const Pixel& colour = static_cast<const ColourContext*>(context)->colour;
  outPixel->red = colour.red;
  outPixel->green = colour.green;
  outPixel->blue = colour.blue;
  return velmora::Success;
}

struct Placement {
  HostRect source;       // in the layer's buffer
  HostRect destination;  // in the output buffer
};

// The layer's extent moved to the host's origin, then clipped to the W × H output, each clipped
// destination edge moving the matching source edge by as much; the four tests in this order. Empty
// or inverted results are left for the host's copy to treat as nothing to do. Sums wrap as 32-bit,
// as the host's own arithmetic does.
Placement PlaceLayer(const HostRect& extent, int32_t originX, int32_t originY, int32_t width, int32_t height) {
  Placement p{extent, extent};
  p.destination.left = WrapAdd(extent.left, originX);
  p.destination.top = WrapAdd(extent.top, originY);
  p.destination.right = WrapAdd(extent.right, originX);
  p.destination.bottom = WrapAdd(extent.bottom, originY);
  if (p.destination.right > width) {
    p.source.right = WrapAdd(p.source.right, WrapSub(width, p.destination.right));
    p.destination.right = width;
  }
  if (p.destination.bottom > height) {
    p.source.bottom = WrapAdd(p.source.bottom, WrapSub(height, p.destination.bottom));
    p.destination.bottom = height;
  }
  if (p.destination.top < 0) {
    p.source.top = WrapSub(p.source.top, p.destination.top);
    p.destination.top = 0;
  }
  if (p.destination.left < 0) {
    p.source.left = WrapSub(p.source.left, p.destination.left);
    p.destination.left = 0;
  }
  return p;
}

}  // namespace

int32_t Render(velmora::InputRecord& input, velmora::OutputRecord& output, const EffectValues& values,
               velmora::PixelBuffer& outputBuffer) {
  const velmora::UtilityTable& host = *input.utilities;
  const int32_t width = outputBuffer.width;
  const int32_t height = outputBuffer.height;
  const int32_t widthPlusHeight = WrapAdd(width, height);

  // A null colour and a null rectangle: every pixel transparent black.
  int32_t code = host.fill(input.effectRef, nullptr, nullptr, &outputBuffer);
  if (code != velmora::Success) return code;

  // Progress: colouring counts H, the glow W + H, and the best quality W + H more ahead of both.
  int32_t progressBase = 0;
  int32_t progressTotal = values.blur != 0 ? WrapAdd(height, widthPlusHeight) : height;

  const Placement placement =
      PlaceLayer(values.layer->extent, input.outputOriginX, input.outputOriginY, width, height);
  code = host.copy(input.effectRef, values.layer, &outputBuffer, &placement.source, &placement.destination);
  if (code != velmora::Success) return code;

  // Nothing else in the render depends on the quality.
  if (input.quality == 1) {
    progressBase = widthPlusHeight;
    progressTotal = WrapAdd(progressTotal, widthPlusHeight);
  }

  // Whether to blur follows the Blur value itself: one that scales to almost nothing still blurs.
  if (values.blur != 0) {
    const int32_t scaledBlur = ScaledBlurRoundedHalfAway(MeanRenderScale(input), values.blur);
    code = BuildGlowMask(input, output, scaledBlur, values.intensity, outputBuffer);
    progressBase = WrapAdd(progressBase, widthPlusHeight);
    if (code != velmora::Success) return code;
  }

  ColourContext context{values.colour};
  return host.iterate(&input, progressBase, progressTotal, nullptr, nullptr, &context, Colourise, &outputBuffer);
}

}  // namespace lls

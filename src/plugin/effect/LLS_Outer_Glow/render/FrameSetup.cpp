// Frame setup: asks the host for an output grown by twice the blur at the rendered
// resolution, capped, and tells it where the layer's origin lies in that output.
#include "render/FrameSetup.h"

#include "render/OutputGeometry.h"

namespace lls {

int32_t FrameSetup(const velmora::InputRecord& input, velmora::OutputRecord& output,
                   const FrameValues& values) {
  // Both axes grow by the same amount, from the one mean scale, so the glow is not displaced.
  const double growth = GrowthInOutputPixels(MeanRenderScale(input), values.blur);
  output.width = CapOutputSide(GrownSideTruncated(values.layer->width, growth), input.downsampleXDen);
  output.height = CapOutputSide(GrownSideTruncated(values.layer->height, growth), input.downsampleYDen);
  // The cap leaves the origin where the growth put it.
  output.originX = OriginTruncated(growth);
  output.originY = output.originX;
  return velmora::Success;
}

}  // namespace lls

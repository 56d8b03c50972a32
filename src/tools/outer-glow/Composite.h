// What a host does with the glow after the effect: the layer over it, and flattening onto a colour.
#pragma once

#include <cstdint>

#include "MiniHost.h"
#include "host/HostRecords.h"

namespace outerglow {

// Puts `layer` over `glow` with its top-left corner at (originX, originY) of the glow, straight
// alpha "over": a = aL + aG (1 - aL), colour = (cL aL + cG aG (1 - aL)) / a. Layer pixels that fall
// outside the glow are dropped; the glow keeps its size.
void CompositeLayerOverGlow(const minihost::RgbaImage& layer, int32_t originX, int32_t originY,
                            minihost::RgbaImage* glow);

// Flattens `image` onto the opaque colour `background`: colour = c a + b (1 - a), alpha 255.
void FlattenOnto(velmora::Pixel background, minihost::RgbaImage* image);

}  // namespace outerglow

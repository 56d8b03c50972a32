// How much memory one image's render holds at its peak, from the layer's size and the output
// size frame setup asks for, so that the memory budget can be asked before any of it is taken.
#pragma once

#include <cstdint>

namespace outerglow {

// The bytes held at once while the image is decoded, rendered, composited and encoded:
//   the decoded layer and the host's copy of it         2 × 4 × w × h
//   the output buffer and its RGBA copy (the composite)  2 × 4 × W × H
//   the module's working memory while it runs            3 × W × H + 8 × max(W, H), within the
//     RGBA copy's share (taken once the module has given it back) for sides of 8 and more, and
//     within the fixed part below for smaller ones
//   libpng's and zlib's state, page rounding             a fixed 16 MiB
// The encoded file is counted within the host's copy of the layer, freed before encoding begins,
// and for a glow it is a small fraction of the raw pixels.
uint64_t RenderMemoryNeed(int32_t layerWidth, int32_t layerHeight, int32_t outputWidth, int32_t outputHeight);

}  // namespace outerglow

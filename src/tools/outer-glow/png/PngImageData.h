// The tool's own decoder for the PNGs most programs write, 8-bit RGB and RGBA without interlace:
// the run of IDAT chunks gathered whole, inflated at once by libdeflate into the pixels' own memory
// and unfiltered there row by row through the unfilter table (PngUnfilter.h); then the chunks up to
// IEND, and not a byte further. libpng has read the header and the chunks before the image data,
// and reads every other kind of PNG.
#pragma once

#include <cstdint>
#include <string>

#include "MiniHost.h"
#include "png/PngUnfilter.h"

namespace outerglow {

class PixelAdmission;
class PngSource;

// Where the image data starts and what it must inflate to.
struct ImageDataPlan {
  uint32_t width = 0;
  uint32_t height = 0;
  int channels = 3;               // 3: RGB, 4: RGBA
  uint32_t firstChunkLength = 0;  // the first IDAT's stated length, its header just read
  uint64_t heldBytes = 0;         // the data bytes the IDAT run holds (PngSource::MeasureImageData)
  UnfilterLevel level = UnfilterLevel::kScalar;
};

// Whether this build has the decoder (libdeflate was found).
bool HasOwnDecoder();

// Reads the image data and the rest of the PNG from `source`, positioned at the first IDAT's data,
// into `image` as RGBA. False with the reason in `error` (to follow "damaged PNG: ", or "not
// enough memory ..." when `outOfMemory`), the pixels as they stand for the caller to free.
bool DecodeImageData(const ImageDataPlan& plan, PngSource* source, minihost::RgbaImage* image,
                     PixelAdmission* admission, std::string* error, bool* outOfMemory);

}  // namespace outerglow

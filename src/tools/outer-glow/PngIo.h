// PNG files in and out of the tool: any PNG that libpng reads becomes an 8-bit straight-alpha
// RGBA image, decoded as it streams from the file or pipe; results are encoded in memory (and
// written by OutputFile.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "MiniHost.h"

namespace outerglow {

// The host renders layers up to this many pixels on a side; larger inputs are refused.
inline constexpr int32_t kMaxLayerSide = velmora::kMaxBufferSide;

// How hard the encoder works: fast suits batches and previews, small suits files kept for long.
enum class PngCompression { Fast, Small };

// Called once a file's header has been read and checked, before any pixel memory is taken: the
// tool's memory budget reserves the image's need here, and may refuse it with a message.
class PixelAdmission {
 public:
  virtual bool Admit(uint32_t width, uint32_t height, std::string* error) = 0;

 protected:
  ~PixelAdmission() = default;
};

// The bytes of filtered image data that a PNG of this header inflates to: every row a filter byte
// and its packed samples, over the seven Adam7 passes (empty passes have no rows) when interlaced.
uint64_t FilteredImageBytes(uint32_t width, uint32_t height, int channels, int bitDepth, bool interlaced);

// Decodes PNG bytes of any colour type and depth (grey, palette, 16-bit, tRNS, interlaced) into
// 8-bit RGBA. 16-bit samples are scaled to 8 bits with rounding. Before any pixel memory is taken
// it refuses images wider or taller than kMaxLayerSide, and image data (the IDAT chunks) too short
// to inflate to the stated rows, then asks `admission`, if any.
bool DecodePng(const uint8_t* data, size_t size, minihost::RgbaImage* image, std::string* error,
               PixelAdmission* admission = nullptr);

// DecodePng streamed from a file, or standard input for "-": the signature is checked from the
// first 8 bytes and the rest is read as libpng asks for it, never the whole file at once.
bool ReadPng(const std::string& path, minihost::RgbaImage* image, std::string* error,
             PixelAdmission* admission = nullptr);

// Encodes an RGBA image as an 8-bit RGBA PNG.
bool EncodePng(const minihost::RgbaImage& image, PngCompression compression,
               std::vector<uint8_t>* png, std::string* error);

}  // namespace outerglow

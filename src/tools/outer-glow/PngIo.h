// PNG files in and out of the tool: any PNG that libpng reads becomes an 8-bit straight-alpha
// RGBA image; results are encoded in memory and written through a temporary file in the
// destination's own folder, renamed into place, so no reader ever sees half a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "MiniHost.h"

namespace outerglow {

// The host renders layers up to this many pixels on a side; larger inputs are refused.
inline constexpr int32_t kMaxLayerSide = 30000;

// Temporary files start with this, then the process id, a counter and ".tmp".
inline constexpr const char* kTemporaryPrefix = ".outer-glow-";

// How hard the encoder works: fast suits batches and previews, small suits files kept for long.
enum class PngCompression { Fast, Small };

// Reads a whole file, or standard input for "-", into `bytes`. On failure the message says why.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

// Decodes PNG bytes of any colour type and depth (grey, palette, 16-bit, tRNS, interlaced) into
// 8-bit RGBA. 16-bit samples are scaled to 8 bits with rounding. Refuses images wider or taller
// than kMaxLayerSide before allocating their pixels.
bool DecodePng(const uint8_t* data, size_t size, minihost::RgbaImage* image, std::string* error);

// ReadWholeFile then DecodePng.
bool ReadPng(const std::string& path, minihost::RgbaImage* image, std::string* error);

// Encodes an RGBA image as an 8-bit RGBA PNG.
bool EncodePng(const minihost::RgbaImage& image, PngCompression compression,
               std::vector<uint8_t>* png, std::string* error);

// Writes `bytes` to a temporary file beside `path` and renames it onto `path`; "-" writes to
// standard output instead. On failure the temporary file is removed and `path` is untouched.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace outerglow

// Test helpers: PNG files of any colour type written straight through libpng, and scratch folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "MiniHost.h"

namespace outerglow::testing {

// Raw PNG contents: rows of packed samples exactly as the file stores them (16-bit samples big-endian).
struct RawPng {
  uint32_t width = 0;
  uint32_t height = 0;
  int colourType = 0;  // PNG_COLOR_TYPE_*
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<uint8_t> samples;      // height rows of the packed row size
  std::vector<uint8_t> palette;      // RGB triples, for palette images
  std::vector<uint8_t> paletteAlpha; // tRNS for palette images
  bool hasColourKey = false;         // tRNS for grey or RGB images
  uint16_t keyRed = 0, keyGreen = 0, keyBlue = 0, keyGrey = 0;
};

// Encodes `raw` as a PNG file's bytes.
std::vector<uint8_t> EncodeRaw(const RawPng& raw);

// PNG files assembled chunk by chunk, for what no encoder writes: headers that state more than the
// data holds, image data split over many IDAT chunks, chunks an encoder never adds.
std::vector<uint8_t> PngSignature();
// Appends length, type, data and the CRC of type and data.
void AppendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data);
std::vector<uint8_t> IhdrData(uint32_t width, uint32_t height, int bitDepth, int colourType, bool interlaced);
// A zlib stream of `raw` at the highest compression.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw);

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);

// An RGBA image of the given size with a reproducible pattern: opaque and soft shapes, a hole, colours.
minihost::RgbaImage PatternLayer(int32_t width, int32_t height, uint32_t seed);

// Saves an RGBA image as a PNG file (fails the calling test on error).
void SavePng(const std::filesystem::path& path, const minihost::RgbaImage& image);

// A fresh empty folder under the system's temporary folder, removed on destruction.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Names of every entry, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path path_;
};

}  // namespace outerglow::testing

// Writes every encoder case, fast and small, for a decoder that shares no code with libpng or
// zlib's C library (tests/tool/independent_png_decode.py): NAME-fast.png, NAME-small.png and
// NAME.rgba (width and height as 4-byte big-endian numbers, then the RGBA rows).
//
//   og_write_png_cases FOLDER
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "png/PngIo.h"
#include "EncoderCases.h"
#include "TestPng.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: og_write_png_cases FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  for (const outerglow::testing::EncoderCase& c : outerglow::testing::EncoderCases()) {
    for (const auto& [compression, suffix] :
         {std::pair{outerglow::PngCompression::Fast, "-fast.png"}, std::pair{outerglow::PngCompression::Small, "-small.png"}}) {
      std::vector<uint8_t> png;
      std::string error;
      if (!outerglow::EncodePng(c.image, compression, &png, &error)) {
        std::fprintf(stderr, "%s: %s\n", c.name.c_str(), error.c_str());
        return 1;
      }
      outerglow::testing::WriteBytes(folder / (c.name + suffix), png);
    }
    std::vector<uint8_t> raw;
    for (const int32_t side : {c.image.width, c.image.height}) {
      for (int shift = 24; shift >= 0; shift -= 8) raw.push_back(static_cast<uint8_t>(static_cast<uint32_t>(side) >> shift));
    }
    raw.insert(raw.end(), c.image.pixels.begin(), c.image.pixels.end());
    outerglow::testing::WriteBytes(folder / (c.name + ".rgba"), raw);
  }
  return 0;
}

// A PNG's pixels as raw RGBA bytes in a file: the raw frame that the reference-settings check
// hands the tool (ReferenceSettings.cmake).
#include <cstdio>
#include <string>

#include "png/PngIo.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: og_png_to_rgba IN.png OUT.rgba\n");
    return 2;
  }
  minihost::RgbaImage image;
  std::string error;
  if (!outerglow::ReadPng(argv[1], &image, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  const bool written = out != nullptr && std::fwrite(image.pixels.data(), 1, image.pixels.size(), out) == image.pixels.size();
  if (out == nullptr || std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "%s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}

// Lays PNG pictures out in a grid on one opaque colour, each centred in a cell as large as the
// largest picture, for the README's Blur x Intensity table.
//
//   og_tile_pictures OUTPUT.png COLUMNS RRGGBB INPUT.png...
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "glow/ColourText.h"
#include "place/OutputFile.h"
#include "png/PngIo.h"

// Reads every input before laying anything out, since the cell size is known only once the widest
// and the tallest picture, perhaps two different ones, have been seen. The sheet is then filled
// with the background, overwritten picture by picture in argument order, row by row of the grid,
// and encoded in memory before the output is written. Bad arguments return 2; a failed read,
// encode or write returns 1.
int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: og_tile_pictures OUTPUT.png COLUMNS RRGGBB INPUT.png...\n");
    return 2;
  }
  // Text that does not start with a number gives 0 here, which the range test below rejects.
  const int columns = std::atoi(argv[2]);
  velmora::Pixel background{};
  if (columns < 1 || !glow::ParseHexColour(argv[3], &background)) {
    std::fprintf(stderr, "og_tile_pictures: COLUMNS is a whole number from 1, RRGGBB a hex colour\n");
    return 2;
  }
  std::vector<minihost::RgbaImage> pictures;
  int32_t cellWidth = 0, cellHeight = 0;
  for (int i = 4; i < argc; ++i) {
    minihost::RgbaImage picture;
    std::string error;
    if (!outerglow::ReadPng(argv[i], &picture, &error)) {
      std::fprintf(stderr, "og_tile_pictures: %s: %s\n", argv[i], error.c_str());
      return 1;
    }
    cellWidth = std::max(cellWidth, picture.width);
    cellHeight = std::max(cellHeight, picture.height);
    pictures.push_back(std::move(picture));
  }
  constexpr int32_t kGap = 6;  // pixels of background between cells and around the grid
  const int32_t count = static_cast<int32_t>(pictures.size());
  // Rounds up so that a part-filled last row counts: 7 pictures in 3 columns give (7 + 2) / 3 = 3
  // rows.
  const int32_t rows = (count + columns - 1) / columns;
  minihost::RgbaImage sheet;
  // One leading gap, then one after each cell: 3 columns of 100 pixels give 6 + 3 * 106 = 324.
  sheet.width = kGap + columns * (cellWidth + kGap);
  sheet.height = kGap + rows * (cellHeight + kGap);
  sheet.pixels.resize(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height) * 4);
  for (size_t i = 0; i < sheet.pixels.size(); i += 4) {
    sheet.pixels[i] = background.red;
    sheet.pixels[i + 1] = background.green;
    sheet.pixels[i + 2] = background.blue;
    sheet.pixels[i + 3] = 255;
  }
  for (int32_t n = 0; n < count; ++n) {
    const minihost::RgbaImage& picture = pictures[static_cast<size_t>(n)];
    // With 3 columns, picture 4 lands in column 1, row 1. An odd spare pixel goes to the right or
    // bottom: 41 pixels in a cell of 100 leave 29 on the left, 30 on the right.
    const int32_t left = kGap + (n % columns) * (cellWidth + kGap) + (cellWidth - picture.width) / 2;
    const int32_t top = kGap + (n / columns) * (cellHeight + kGap) + (cellHeight - picture.height) / 2;
    for (int32_t y = 0; y < picture.height; ++y) {
      // Replaces the background bytes, alpha included, without blending. The cell is at least as
      // large as the picture, so a row never reaches the next cell.
      std::copy_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width * 4, picture.width * 4,
                  sheet.pixels.begin() + (static_cast<std::ptrdiff_t>(top + y) * sheet.width + left) * 4);
    }
  }
  std::vector<uint8_t> png;
  std::string error;
  // The write runs only if encoding succeeded, so an encoding failure never reaches the output
  // path.
  if (!outerglow::EncodePng(sheet, outerglow::PngCompression::Small, &png, &error) ||
      !outerglow::WriteFileAtomically(argv[1], png, &error)) {
    std::fprintf(stderr, "og_tile_pictures: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}

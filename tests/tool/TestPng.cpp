// Test helpers: raw PNG writing through libpng, pattern layers, scratch folders.
#include "TestPng.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "png/PngIo.h"

#if defined(_WIN32)
#include <process.h>
#define OG_TEST_PID _getpid()
#else
#include <unistd.h>
#define OG_TEST_PID getpid()
#endif

namespace outerglow::testing {
namespace {

// libpng calls this for each piece of output. The io pointer is the vector that EncodeRaw
// registers, so the bytes collect there in file order.
void Append(png_structp png, png_bytep data, size_t count) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

// A null flush callback would make libpng fall back on its own, which takes the io pointer for a
// FILE*; here it is a vector.
void NoFlush(png_structp) {}

}  // namespace

std::vector<uint8_t> EncodeRaw(const RawPng& raw) {
  // Everything with a destructor exists before setjmp, so libpng's jump skips none of them.
  std::vector<uint8_t> out;
  std::vector<png_color> palette;
  // An incomplete last triple is dropped: 7 palette bytes give 2 colours.
  for (size_t i = 0; i + 2 < raw.palette.size(); i += 3) {
    palette.push_back(png_color{raw.palette[i], raw.palette[i + 1], raw.palette[i + 2]});
  }
  // Grey and palette images keep one sample per pixel.
  int channels = 1;
  if (raw.colourType == PNG_COLOR_TYPE_GRAY_ALPHA) channels = 2;
  if (raw.colourType == PNG_COLOR_TYPE_RGB) channels = 3;
  if (raw.colourType == PNG_COLOR_TYPE_RGB_ALPHA) channels = 4;
  // Rows are padded to whole bytes: 5 grey pixels of 2 bits are 10 bits, so (10 + 7) / 8 = 2
  // bytes. `samples` must hold this many bytes for every row, as nothing checks its size.
  const size_t rowBytes = (size_t{raw.width} * static_cast<size_t>(channels * raw.bitDepth) + 7) / 8;
  std::vector<png_bytep> rows;
  for (uint32_t y = 0; y < raw.height; ++y) rows.push_back(const_cast<png_bytep>(raw.samples.data() + rowBytes * y));
  png_color_16 key{};
  key.red = raw.keyRed;
  key.green = raw.keyGreen;
  key.blue = raw.keyBlue;
  key.gray = raw.keyGrey;

  // Both pointers are set before setjmp and not changed until the destroy call, so they still hold
  // their values after a jump.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The test data is well formed; an error here is a broken test, seen as an empty result.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    out.clear();
    return out;
  }
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_IHDR(png, info, raw.width, raw.height, raw.bitDepth, raw.colourType,
               raw.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  // Palette alpha wins when a colour key is set too. It may be shorter than the palette; entries
  // past its end are opaque.
  if (!raw.paletteAlpha.empty()) {
    png_set_tRNS(png, info, raw.paletteAlpha.data(), static_cast<int>(raw.paletteAlpha.size()), nullptr);
  } else if (raw.hasColourKey) {
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> PngSignature() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; }

void AppendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  const auto putBigEndian = [&png](uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(value >> shift));
  };
  putBigEndian(static_cast<uint32_t>(data.size()));
  // An index, not a pointer: the inserts below may reallocate the vector. `type` must have at
  // least four characters, and the length written above leaves them out.
  const size_t typeAt = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  const uLong crc = crc32(0, png.data() + typeAt, static_cast<uInt>(4 + data.size()));
  putBigEndian(static_cast<uint32_t>(crc));
}

// Nothing is validated, so a test can state impossible headers. The result is 13 bytes, with
// numbers big-endian: a width of 300 becomes 00 00 01 2C.
std::vector<uint8_t> IhdrData(uint32_t width, uint32_t height, int bitDepth, int colourType, bool interlaced) {
  std::vector<uint8_t> data;
  for (const uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<uint8_t>(value >> shift));
  }
  data.insert(data.end(), {static_cast<uint8_t>(bitDepth), static_cast<uint8_t>(colourType), 0, 0,
                           static_cast<uint8_t>(interlaced ? 1 : 0)});
  return data;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
  // The worst-case size goes in as the buffer's capacity; compress2 replaces it with the real
  // length, to which the buffer is then cut.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one check covers it as well.
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

minihost::RgbaImage PatternLayer(int32_t width, int32_t height, uint32_t seed) {
  minihost::RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  // Unsigned arithmetic wraps, so a seed gives the same sequence everywhere. The top byte is used
  // because the low bits of such a generator repeat quickly.
  uint32_t state = seed * 2654435761u + 1;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 24;
  };
  const double cx = width * 0.4, cy = height * 0.55, r = std::min(width, height) * 0.35;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = &image.pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      // Later tests override earlier ones: the block replaces the disc, and the rim replaces the
      // block. For 40 x 40, r is 14, the hole ends at 5.6 and the rim at 17; a distance of 15.5
      // gives (17 - 15.5) / 3 = 0.5, stored as 128.
      double alpha = 0;
      if (d < r) alpha = d < r * 0.4 ? 0.0 : 1.0;             // a ring with a hard edge and a hole
      if (x > width * 0.75 && y < height * 0.5) alpha = 0.5;  // a half-covered block
      if (d >= r && d < r + 3) alpha = (r + 3 - d) / 3;       // a soft rim
      // One draw per pixel in row order; another draw or loop order would change the pattern.
      p[0] = static_cast<uint8_t>(next());
      // The max keeps a one-pixel-wide image from dividing by zero.
      p[1] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
      p[2] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
      p[3] = static_cast<uint8_t>(std::lround(alpha * 255));
    }
  }
  return image;
}

void SavePng(const std::filesystem::path& path, const minihost::RgbaImage& image) {
  std::vector<uint8_t> png;
  std::string error;
  // A failed assertion returns from this function only, before a file is written; the calling test
  // runs on.
  ASSERT_TRUE(EncodePng(image, PngCompression::Fast, &png, &error)) << error;
  WriteBytes(path, png);
}

ScratchFolder::ScratchFolder(const std::string& name) {
  // The process id keeps test processes running in parallel apart. Within one process, a second
  // object of the same name would empty the first one's folder.
  path_ = std::filesystem::temp_directory_path() / ("og-tool-" + name + "-" + std::to_string(OG_TEST_PID));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::Entries() const {
  std::vector<std::string> names;
  // Folders are listed as well as files, with forward slashes on every platform: "a", "a/b.png".
  // The iteration order is unspecified, hence the sort.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
    names.push_back(std::filesystem::relative(entry.path(), path_).generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace outerglow::testing

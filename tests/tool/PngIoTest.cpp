// PNG reading of every colour type into 8-bit RGBA, the size limit, damaged files, and the
// write that leaves either the whole new file or the old one.
#include <gtest/gtest.h>
#include <png.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "png/PngIo.h"
#include "png/PngStripDeflate.h"
#include "WorkerPool.h"
#include "EncoderCases.h"
#include "TestPng.h"

namespace outerglow {
namespace {

using testing::EncodeRaw;
using testing::RawPng;
using testing::ScratchFolder;

struct Rgba {
  uint8_t r, g, b, a;
};

std::vector<uint8_t> Flatten(const std::vector<Rgba>& pixels) {
  std::vector<uint8_t> bytes;
  for (const Rgba& p : pixels) bytes.insert(bytes.end(), {p.r, p.g, p.b, p.a});
  return bytes;
}

minihost::RgbaImage DecodeOrFail(const std::vector<uint8_t>& png) {
  minihost::RgbaImage image;
  std::string error;
  EXPECT_TRUE(DecodePng(png.data(), png.size(), &image, &error)) << error;
  return image;
}

RawPng Raw(uint32_t width, uint32_t height, int colourType, int bitDepth, std::vector<uint8_t> samples) {
  RawPng raw;
  raw.width = width;
  raw.height = height;
  raw.colourType = colourType;
  raw.bitDepth = bitDepth;
  raw.samples = std::move(samples);
  return raw;
}

// One case per way a PNG can store its pixels; each decodes to the RGBA a viewer shows.
TEST(DecodePng, EveryColourTypeBecomesEightBitRgba) {
  struct Case {
    const char* name;
    RawPng raw;
    std::vector<Rgba> expected;
  };
  std::vector<Case> cases;
  cases.push_back({"grey 8", Raw(3, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 128, 255}),
                   {{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}}});
  // Two-bit grey 0..3 spreads over 0..255: 0, 85, 170, 255.
  cases.push_back({"grey 2", Raw(4, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1B}),
                   {{0, 0, 0, 255}, {85, 85, 85, 255}, {170, 170, 170, 255}, {255, 255, 255, 255}}});
  cases.push_back({"grey-alpha 8", Raw(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 20, 200, 0}),
                   {{10, 10, 10, 20}, {200, 200, 200, 0}}});
  cases.push_back({"rgb 8", Raw(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 250, 251, 252}),
                   {{1, 2, 3, 255}, {250, 251, 252, 255}}});
  cases.push_back({"rgba 8", Raw(1, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, {9, 8, 7, 6, 5, 4, 3, 2}),
                   {{9, 8, 7, 6}, {5, 4, 3, 2}}});
  // 16-bit samples scale to 8 bits with rounding: v / 257, nearest.
  cases.push_back({"rgba 16", Raw(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16,
                                  {0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80, 0x12, 0x34,     // 255, 0, 128, 18.1
                                   0x32, 0x9F, 0x33, 0x1F, 0x00, 0x70, 0xFF, 0x00}),   // 50.4, 50.9, 0.4, 254.0
                   {{255, 0, 128, 18}, {50, 51, 0, 254}}});
  cases.push_back({"grey 16", Raw(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x7F, 0x7F, 0xFF, 0xFF}),
                   {{127, 127, 127, 255}, {255, 255, 255, 255}}});
  {
    RawPng palette = Raw(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2});
    palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    palette.paletteAlpha = {0, 128};  // the third entry has no tRNS value: opaque
    cases.push_back({"palette + tRNS", palette, {{255, 0, 0, 0}, {0, 255, 0, 128}, {0, 0, 255, 255}}});
  }
  {
    RawPng palette = Raw(5, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x01, 0x10, 0x00});
    palette.palette = {10, 20, 30, 40, 50, 60};
    cases.push_back({"palette 4", palette,
                     {{10, 20, 30, 255}, {40, 50, 60, 255}, {40, 50, 60, 255}, {10, 20, 30, 255},
                      {10, 20, 30, 255}}});
  }
  {
    RawPng keyed = Raw(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6});
    keyed.hasColourKey = true;
    keyed.keyRed = 4;
    keyed.keyGreen = 5;
    keyed.keyBlue = 6;
    cases.push_back({"rgb + tRNS key", keyed, {{1, 2, 3, 255}, {4, 5, 6, 0}}});
  }
  {
    RawPng keyed = Raw(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0x80, 0x80});
    keyed.hasColourKey = true;
    keyed.keyGrey = 0x1234;
    cases.push_back({"grey 16 + tRNS key", keyed, {{18, 18, 18, 0}, {128, 128, 128, 255}}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const minihost::RgbaImage image = DecodeOrFail(EncodeRaw(c.raw));
    EXPECT_EQ(image.width, static_cast<int32_t>(c.raw.width));
    EXPECT_EQ(image.height, static_cast<int32_t>(c.raw.height));
    EXPECT_EQ(image.pixels, Flatten(c.expected));
  }
}

TEST(DecodePng, InterlacedAndPlainAgree) {
  const minihost::RgbaImage layer = testing::PatternLayer(37, 23, 3);
  RawPng raw = Raw(37, 23, PNG_COLOR_TYPE_RGB_ALPHA, 8, layer.pixels);
  raw.interlaced = true;
  EXPECT_EQ(DecodeOrFail(EncodeRaw(raw)).pixels, layer.pixels);
}

TEST(DecodePng, EncodeRoundTripsAtBothCompressions) {
  const minihost::RgbaImage layer = testing::PatternLayer(64, 40, 11);
  for (PngCompression compression : {PngCompression::Fast, PngCompression::Small}) {
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(EncodePng(layer, compression, &png, &error)) << error;
    const minihost::RgbaImage back = DecodeOrFail(png);
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.height, 40);
    EXPECT_EQ(back.pixels, layer.pixels);
  }
}

// The strips are cut by the width alone: one thread or many write the same bytes, and libpng
// reads every case back exactly, at both compressions.
TEST(EncodePng, StripsGiveTheSameFileOnAnyNumberOfThreadsAndReadBackExactly) {
  minihost::WorkerPool& pool = minihost::WorkerPool::Shared();
  const unsigned threadsBefore = pool.threads();
  for (const testing::EncoderCase& c : testing::EncoderCases()) {
    for (PngCompression compression : {PngCompression::Fast, PngCompression::Small}) {
      std::vector<uint8_t> files[2];
      const unsigned threadCounts[2] = {1, 7};
      for (int run = 0; run < 2; ++run) {
        pool.SetThreads(threadCounts[run]);
        std::string error;
        ASSERT_TRUE(EncodePng(c.image, compression, &files[run], &error)) << c.name << ": " << error;
      }
      EXPECT_EQ(files[0], files[1]) << c.name;
      const minihost::RgbaImage back = DecodeOrFail(files[1]);
      EXPECT_EQ(back.width, c.image.width) << c.name;
      EXPECT_EQ(back.height, c.image.height) << c.name;
      EXPECT_TRUE(back.pixels == c.image.pixels) << c.name;
    }
  }
  pool.SetThreads(threadsBefore);
}

// Rewrites the IHDR chunk's width and height (it always follows the 8-byte signature) and its CRC.
void RestateIhdrSize(std::vector<uint8_t>& png, uint32_t width, uint32_t height) {
  constexpr size_t kIhdrType = 12;  // signature 8, chunk length 4
  constexpr size_t kIhdrDataBytes = 13;
  const auto putBigEndian = [&png](size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) png[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  };
  putBigEndian(kIhdrType + 4, width);
  putBigEndian(kIhdrType + 8, height);
  // The chunk CRC: CRC-32 (reflected polynomial 0xEDB88320) over the type and the data.
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = kIhdrType; i < kIhdrType + 4 + kIhdrDataBytes; ++i) {
    crc ^= png[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  putBigEndian(kIhdrType + 4 + kIhdrDataBytes, ~crc);
}

TEST(DecodePng, RefusesLayersBeyondTheHostsLimitAndBadFiles) {
  // The limit is per side: 30000 passes, 30001 is refused before its pixels are allocated.
  const auto blank = [](uint32_t width, uint32_t height) {
    return EncodeRaw(Raw(width, height, PNG_COLOR_TYPE_GRAY, 1, std::vector<uint8_t>((width + 7) / 8 * height, 0)));
  };
  EXPECT_EQ(DecodeOrFail(blank(30000, 1)).width, 30000);
  for (const auto& [width, height] : {std::pair<uint32_t, uint32_t>{30001, 1}, {1, 30001}}) {
    const std::vector<uint8_t> png = blank(width, height);
    minihost::RgbaImage image;
    std::string error;
    EXPECT_FALSE(DecodePng(png.data(), png.size(), &image, &error));
    EXPECT_NE(error.find("30000 pixels"), std::string::npos) << error;
  }

  const std::vector<uint8_t> good = EncodeRaw(Raw(8, 8, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(64, 7)));
  // The same few dozen bytes restated as 30000 × 30000 8-bit RGBA: deflate cannot expand them
  // into 3.6 GB, so the file is refused before any pixel memory is taken.
  std::vector<uint8_t> boastful = EncodeRaw(Raw(8, 8, PNG_COLOR_TYPE_RGBA, 8, std::vector<uint8_t>(256, 7)));
  RestateIhdrSize(boastful, 30000, 30000);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } kBad[] = {
      {"empty", {}, "not a PNG file"},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a PNG file"},
      {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8), "damaged PNG"},
      {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 20), "damaged PNG"},
      {"30000 x 30000 in a few bytes", boastful, "the image data cannot hold 30000 \xC3\x97 30000 pixels"},
  };
  for (const auto& bad : kBad) {
    minihost::RgbaImage image;
    std::string error;
    EXPECT_FALSE(DecodePng(bad.bytes.data(), bad.bytes.size(), &image, &error)) << bad.name;
    EXPECT_NE(error.find(bad.message), std::string::npos) << bad.name << ": " << error;
  }
}

// Each pass of Adam7 counted pixel by pixel, straight from its starting column and row and its steps.
uint64_t FilteredBytesByCounting(uint32_t width, uint32_t height, int channels, int bitDepth, bool interlaced) {
  const struct {
    uint32_t x0, y0, dx, dy;
  } kWhole[] = {{0, 0, 1, 1}}, kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  uint64_t total = 0;
  const auto count = [&](const auto& passes) {
    for (const auto& pass : passes) {
      uint64_t columns = 0, rows = 0;
      for (uint32_t x = pass.x0; x < width; x += pass.dx) ++columns;
      for (uint32_t y = pass.y0; y < height; y += pass.dy) ++rows;
      const uint64_t rowBits = columns * static_cast<uint64_t>(channels * bitDepth);
      if (columns > 0) total += rows * (1 + rowBits / 8 + (rowBits % 8 != 0 ? 1 : 0));
    }
  };
  if (interlaced) {
    count(kAdam7);
  } else {
    count(kWhole);
  }
  return total;
}

TEST(FilteredImageBytes, EqualsTheRowsCountedPassByPass) {
  EXPECT_EQ(FilteredImageBytes(30000, 30000, 1, 1, false), 30000u * (1 + 3750));
  EXPECT_EQ(FilteredImageBytes(3, 3, 4, 8, true), 42u);  // passes 1, 4, 5, 6, 7: 5 + 5 + 9 + 10 + 13
  for (const int bitDepth : {1, 2, 4, 8, 16}) {
    for (const int channels : {1, 2, 3, 4}) {
      for (uint32_t width = 1; width <= 19; width += 3) {
        for (uint32_t height = 1; height <= 17; height += 2) {
          for (const bool interlaced : {false, true}) {
            EXPECT_EQ(FilteredImageBytes(width, height, channels, bitDepth, interlaced),
                      FilteredBytesByCounting(width, height, channels, bitDepth, interlaced))
                << width << " x " << height << ", " << channels << " channels of " << bitDepth << " bits"
                << (interlaced ? ", interlaced" : "");
          }
        }
      }
    }
  }
}

// Hand-made files whose header states far more than the image data can inflate to, whatever else
// the file holds; and honest files split into many IDAT chunks, which must still decode.
struct HandMade {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* message;  // null: decodes
};

std::vector<HandMade> BoundCases() {
  using testing::AppendChunk;
  using testing::Deflate;
  using testing::IhdrData;
  using testing::PngSignature;
  std::vector<HandMade> cases;
  const std::vector<uint8_t> zeros = Deflate(std::vector<uint8_t>(1000, 0));  // a few bytes of image data
  {
    // 30000 x 30000 1-bit grey, a 55,000-byte ancillary chunk, a little deflated zeros: the file is
    // large enough for the old whole-file guard, the image data alone is not.
    std::vector<uint8_t> png = PngSignature();
    AppendChunk(png, "IHDR", IhdrData(30000, 30000, 1, PNG_COLOR_TYPE_GRAY, false));
    AppendChunk(png, "teXt", std::vector<uint8_t>(55000, 'j'));
    AppendChunk(png, "IDAT", zeros);
    AppendChunk(png, "IEND", {});
    cases.push_back({"1-bit bomb padded with a junk chunk", png, "the image data cannot hold 30000 \xC3\x97 30000 pixels"});
  }
  {
    // One IDAT that states 2^31 - 1 bytes and holds 20: only the bytes there count, not the length.
    std::vector<uint8_t> png = PngSignature();
    AppendChunk(png, "IHDR", IhdrData(30000, 30000, 8, PNG_COLOR_TYPE_RGB_ALPHA, false));
    const uint8_t stated[8] = {0x7F, 0xFF, 0xFF, 0xFF, 'I', 'D', 'A', 'T'};
    png.insert(png.end(), stated, stated + 8);
    png.insert(png.end(), 20, 0x78);  // never inflated: refused on its size
    cases.push_back({"an IDAT stating 2 GiB and holding 20 bytes", png,
                     "the image data cannot hold 30000 \xC3\x97 30000 pixels"});
  }
  {
    std::vector<uint8_t> png = PngSignature();
    AppendChunk(png, "IHDR", IhdrData(29000, 31, 16, PNG_COLOR_TYPE_RGB_ALPHA, true));
    AppendChunk(png, "IDAT", zeros);
    AppendChunk(png, "tEXt", std::vector<uint8_t>(100000, 'j'));
    AppendChunk(png, "IEND", {});
    cases.push_back({"interlaced 16-bit, junk after the data", png, "the image data cannot hold 29000 \xC3\x97 31 pixels"});
  }
  {
    // A 200 x 100 8-bit RGB image whose data goes in chunks of 7 bytes: their sum is what counts.
    std::vector<uint8_t> rows;
    for (uint32_t y = 0; y < 100; ++y) {
      rows.push_back(0);  // filter type None
      for (uint32_t x = 0; x < 600; ++x) rows.push_back(static_cast<uint8_t>((x * 7 + y * 13) & 0xFF));
    }
    const std::vector<uint8_t> data = Deflate(rows);
    std::vector<uint8_t> png = PngSignature();
    AppendChunk(png, "IHDR", IhdrData(200, 100, 8, PNG_COLOR_TYPE_RGB, false));
    for (size_t at = 0; at < data.size(); at += 7) {
      AppendChunk(png, "IDAT", std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(at),
                                                    data.begin() + static_cast<std::ptrdiff_t>(std::min(at + 7, data.size()))));
    }
    AppendChunk(png, "IEND", {});
    cases.push_back({"honest data in 7-byte chunks", png, nullptr});
  }
  {
    // The most compressible image there is, 1-bit zeros, still fits under deflate's largest ratio.
    const uint32_t side = 4000;
    std::vector<uint8_t> png = PngSignature();
    AppendChunk(png, "IHDR", IhdrData(side, side, 1, PNG_COLOR_TYPE_GRAY, false));
    AppendChunk(png, "IDAT", Deflate(std::vector<uint8_t>(size_t{side} * (1 + side / 8), 0)));
    AppendChunk(png, "IEND", {});
    cases.push_back({"4000 x 4000 of 1-bit zeros", png, nullptr});
  }
  return cases;
}

TEST(DecodePng, ImageDataMustBeAbleToInflateToTheStatedRows) {
  for (const HandMade& c : BoundCases()) {
    minihost::RgbaImage image;
    std::string error;
    const bool decoded = DecodePng(c.bytes.data(), c.bytes.size(), &image, &error);
    if (c.message == nullptr) {
      EXPECT_TRUE(decoded) << c.name << ": " << error;
    } else {
      EXPECT_FALSE(decoded) << c.name;
      EXPECT_EQ(error, std::string("damaged PNG: ") + c.message) << c.name;
      EXPECT_TRUE(image.pixels.empty()) << c.name;
    }
  }
}

// Counts the calls and answers as told: the admission comes after every check of the header.
struct CountingAdmission final : PixelAdmission {
  bool Admit(uint32_t width, uint32_t height, uint64_t, std::string* error) override {
    ++calls;
    seen = {width, height};
    if (!admit) *error = "refused by the budget";
    return admit;
  }
  bool admit = true;
  int calls = 0;
  std::pair<uint32_t, uint32_t> seen{};
};

TEST(DecodePng, AsksTheAdmissionOnlyForHeadersThatPassedAndStopsWhenRefused) {
  const std::vector<uint8_t> good = EncodeRaw(Raw(5, 3, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(15, 9)));
  CountingAdmission refusing;
  refusing.admit = false;
  minihost::RgbaImage image;
  std::string error;
  EXPECT_FALSE(DecodePng(good.data(), good.size(), &image, &error, &refusing));
  EXPECT_EQ(error, "refused by the budget");
  EXPECT_EQ(refusing.seen, (std::pair<uint32_t, uint32_t>{5, 3}));
  EXPECT_TRUE(image.pixels.empty());

  CountingAdmission admitting;
  const std::vector<uint8_t> bomb = BoundCases().front().bytes;
  EXPECT_FALSE(DecodePng(bomb.data(), bomb.size(), &image, &error, &admitting));
  EXPECT_EQ(admitting.calls, 0) << "a header refused on its own grounds takes nothing from the budget";
  EXPECT_TRUE(DecodePng(good.data(), good.size(), &image, &error, &admitting)) << error;
  EXPECT_EQ(admitting.calls, 1);
}

#if !defined(_WIN32)
// The same files through a pipe, which cannot seek: the image data is measured by reading ahead.
TEST(ReadPng, StreamsFromPipesAndRefusesWhatIsNoPngAtTheFirstBytes) {
  std::signal(SIGPIPE, SIG_IGN);  // a refused file is not read to its end
  for (const HandMade& c : BoundCases()) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&c, fd = ends[1]] {
      size_t done = 0;
      while (done < c.bytes.size()) {
        const ssize_t wrote = write(fd, c.bytes.data() + done, c.bytes.size() - done);
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
      }
      close(fd);
    });
    minihost::RgbaImage image;
    std::string error;
    const bool decoded = ReadPng("/dev/fd/" + std::to_string(ends[0]), &image, &error);
    close(ends[0]);
    writer.join();
    if (c.message == nullptr) {
      EXPECT_TRUE(decoded) << c.name << ": " << error;
      EXPECT_EQ(image.pixels, DecodeOrFail(c.bytes).pixels) << c.name;
    } else {
      EXPECT_FALSE(decoded) << c.name;
      EXPECT_EQ(error, std::string("damaged PNG: ") + c.message) << c.name;
    }
  }
  // Endless devices: the first 8 bytes decide, nothing more is read.
  for (const char* device : {"/dev/zero", "/dev/urandom"}) {
    minihost::RgbaImage image;
    std::string error;
    EXPECT_FALSE(ReadPng(device, &image, &error)) << device;
    EXPECT_EQ(error, "not a PNG file") << device;
  }
}
#endif

}  // namespace
}  // namespace outerglow

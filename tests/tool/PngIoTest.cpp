// PNG reading of every colour type into 8-bit RGBA, the size limit, damaged files, and the
// write that leaves either the whole new file or the old one.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PngIo.h"
#include "tool/TestPng.h"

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
      {"30000 x 30000 in a few bytes", boastful, "too short for its size"},
  };
  for (const auto& bad : kBad) {
    minihost::RgbaImage image;
    std::string error;
    EXPECT_FALSE(DecodePng(bad.bytes.data(), bad.bytes.size(), &image, &error)) << bad.name;
    EXPECT_NE(error.find(bad.message), std::string::npos) << bad.name << ": " << error;
  }
}

TEST(WriteFileAtomically, ReplacesWholeOrLeavesTheOldFile) {
  ScratchFolder folder("atomic");
  const std::filesystem::path target = folder / "out.png";
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(target.string(), {1, 2, 3}, &error)) << error;
  ASSERT_TRUE(WriteFileAtomically(target.string(), {4, 5}, &error)) << error;
  EXPECT_EQ(testing::ReadBytes(target), (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.png"});

  // A folder that cannot exist (its parent is a file), and a target that is a folder.
  EXPECT_FALSE(WriteFileAtomically((target / "inner.png").string(), {6}, &error));
  EXPECT_NE(error.find("cannot create a file in"), std::string::npos) << error;
  std::filesystem::create_directory(folder / "taken");
  EXPECT_FALSE(WriteFileAtomically((folder / "taken").string(), {6}, &error));
  EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
  EXPECT_EQ(testing::ReadBytes(target), (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"out.png", "taken"}));
}

}  // namespace
}  // namespace outerglow

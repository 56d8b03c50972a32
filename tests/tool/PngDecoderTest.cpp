// The own decoder of 8-bit RGB and RGBA PNGs against libpng and against the format's definition:
// every unfilter level against a byte-by-byte reference, whole files of every filter, width, split
// and compression decoded by both decoders to the same rows, and damaged files refused alike.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "png/PngIo.h"
#include "png/PngUnfilter.h"
#include "TestPng.h"

namespace outerglow {
namespace {

// The predictors as the format states them, the Paeth one through p = a + b - c itself.
int Predict(int filter, int a, int b, int c) {
  // a is the byte one pixel to the left, b the byte above and c the byte above a. Filter 0, and a
  // number outside 1 to 4, predicts 0, so the byte is stored as it is.
  switch (filter) {
    case 1:
      return a;
    case 2:
      return b;
    case 3:
      // The sum is taken in int, so it does not wrap at 256: 255 and 254 give 509 / 2 = 254, the
      // half dropped.
      return (a + b) / 2;
    case 4: {
      // With a = 10, b = 20, c = 12, p is 18; the distances are 8, 2 and 6, so b is the
      // prediction.
      const int p = a + b - c;
      const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      // Ties go to a, then b, then c, and decoders must break them the same way. With a = 8, b =
      // 11, c = 10, p is 9 and the distances are 1, 2 and 1: the answer is 8, not 10.
      if (pa <= pb && pa <= pc) return a;
      return pb <= pc ? b : c;
    }
    default:
      return 0;
  }
}

// Filters `rows` (height rows of `rowBytes`) with filters[y % size], as an encoder does.
std::vector<uint8_t> FilterRows(const std::vector<uint8_t>& rows, size_t rowBytes, size_t pixelBytes,
                                const std::vector<int>& filters) {
  std::vector<uint8_t> out;
  // `rowBytes` must not be 0, and a remainder short of a whole row would be left out.
  const size_t height = rows.size() / rowBytes;
  for (size_t y = 0; y < height; ++y) {
    // The plan repeats down the image: {4, 1} gives rows filtered 4, 1, 4, 1 and so on.
    const int filter = filters[y % filters.size()];
    // Each row goes out as 1 + rowBytes bytes, its filter number first.
    out.push_back(static_cast<uint8_t>(filter));
    const uint8_t* row = rows.data() + y * rowBytes;
    for (size_t i = 0; i < rowBytes; ++i) {
      // The first pixel of a row has no left neighbour, so its 3 or 4 bytes take a and c as 0. The
      // first row likewise takes b and c as 0.
      const bool left = i >= pixelBytes;
      // The neighbours are read from the unfiltered samples, never from `out`. A decoder sees the
      // same values because it has rebuilt those bytes before it needs them.
      const int a = left ? row[i - pixelBytes] : 0;
      const int b = y > 0 ? row[i - rowBytes] : 0;
      const int c = left && y > 0 ? row[i - rowBytes - pixelBytes] : 0;
      // The difference is kept modulo 256. A sample of 5 predicted as 250 gives -245, stored as
      // 11; undoing it gives 11 + 250 = 261, which is 5 again.
      out.push_back(static_cast<uint8_t>(row[i] - Predict(filter, a, b, c)));
    }
  }
  return out;
}

// Samples that exercise every predictor's choice: smooth ramps, where Paeth picks each of its
// three neighbours, broken by noise and flat runs.
std::vector<uint8_t> Samples(size_t bytes, size_t rowBytes, std::mt19937& random) {
  std::vector<uint8_t> samples(bytes);
  for (size_t i = 0; i < bytes; ++i) {
    const size_t x = i % rowBytes, y = i / rowBytes;
    // The pattern changes every 7 bytes along a row and every 3 rows. Seven is a multiple of
    // neither pixel size, so the borders also fall inside pixels.
    switch ((x / 7 + y / 3) % 4) {
      case 0:
        samples[i] = static_cast<uint8_t>(random());
        break;
      case 1:
        samples[i] = static_cast<uint8_t>(x * 3 + y * 5);
        break;
      case 2:
        // Nearly flat: values from 200 to 208.
        samples[i] = static_cast<uint8_t>(200 + (random() % 9));
        break;
      default:
        // For x above y * 11 the unsigned subtraction wraps, and the cast keeps the low 8 bits: x
        // = 21, y = 0 gives 235.
        samples[i] = static_cast<uint8_t>(y * 11 - x);
        break;
    }
  }
  return samples;
}

// A level counts as running only if looking it up gives back its own row. Without this check
// another level's functions could be tested under the wrong name.
bool Runs(UnfilterLevel level) { return UnfilterRowAt(level).level == level; }

// Each level's function against the definition, over row sizes around its steps, both pixel
// sizes, every filter, and with the output one to eight bytes before the filtered row in the same
// buffer, as the decoder runs it in place.
TEST(Unfilter, EveryLevelUndoesEveryFilterAsDefined) {
  // The seed is fixed and the generator's sequence is set by the standard, so a failure comes back
  // with the same bytes.
  std::mt19937 random(31);
  for (const UnfilterLevelRow& row : UnfilterLevels()) {
    if (!Runs(row.level)) {
      std::printf("%s does not run on this build or processor: skipped\n", row.name);
      continue;
    }
    for (const size_t pixelBytes : {size_t{3}, size_t{4}}) {
      // Every width from 1 to 24 pixels, then every fifth up to 69, so rows shorter than a vector
      // step and many lengths of leftover tail are met.
      for (size_t pixels = 1; pixels <= 70; pixels += (pixels < 24 ? 1 : 5)) {
        const size_t bytes = pixels * pixelBytes;
        for (int filter = 0; filter < kRowFilterCount; ++filter) {
          for (const size_t before : {size_t{0}, size_t{1}, size_t{8}}) {
            std::vector<uint8_t> prior(bytes), filtered(bytes);
            for (uint8_t& b : prior) b = static_cast<uint8_t>(random());
            // Any bytes make a valid filtered row, so random ones will do and no encoder is needed
            // here.
            for (uint8_t& b : filtered) b = static_cast<uint8_t>(random());
            std::vector<uint8_t> expected(bytes);
            // This must run from left to right: the left neighbour is the byte already rebuilt in
            // `expected`, not the filtered one.
            for (size_t i = 0; i < bytes; ++i) {
              const bool left = i >= pixelBytes;
              expected[i] = static_cast<uint8_t>(
                  filtered[i] + Predict(filter, left ? expected[i - pixelBytes] : 0, prior[i],
                                        left ? prior[i - pixelBytes] : 0));
            }
            // `before` 0: a buffer of its own; else the output starts that many bytes earlier.
            std::vector<uint8_t> buffer(bytes + before + (before == 0 ? bytes : 0));
            // With `before` 1, output byte i lands on filtered byte i - 1. A function that stores
            // over input it has not yet loaded therefore gives wrong bytes here, while with
            // `before` 0 the two ranges do not overlap.
            std::copy(filtered.begin(), filtered.end(), buffer.begin() + static_cast<std::ptrdiff_t>(before == 0 ? bytes : before));
            const uint8_t* in = buffer.data() + (before == 0 ? bytes : before);
            // The table is indexed by filter, then by pixel size less 3: 0 for RGB, 1 for RGBA.
            row.rows[filter][pixelBytes - 3](in, prior.data(), buffer.data(), bytes);
            // Only the first `bytes` bytes are output; what follows is left of the input.
            const std::vector<uint8_t> got(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(bytes));
            ASSERT_EQ(got, expected) << row.name << ", filter " << filter << ", " << pixels << " pixels of "
                                     << pixelBytes << " bytes, output " << before << " bytes before";
          }
        }
      }
    }
  }
}

// The pair form against the definition applied row after row, the first row's output before its
// filtered bytes as in the decode.
TEST(Unfilter, PaethPairsUndoBothRowsAsDefined) {
  std::mt19937 random(43);
  for (const UnfilterLevelRow& row : UnfilterLevels()) {
    if (!Runs(row.level)) continue;
    for (const size_t pixelBytes : {size_t{3}, size_t{4}}) {
      PaethPairFunction* const pair = row.paethPairs[pixelBytes - 3];
      // A level may have no pair form for this pixel size, marked by a null pointer.
      if (pair == nullptr) continue;
      for (size_t pixels = 1; pixels <= 40; ++pixels) {
        const size_t bytes = pixels * pixelBytes;
        // `filtered` has three parts of `bytes` each: room in front for the first row's output,
        // then the two filtered rows.
        std::vector<uint8_t> prior(bytes), filtered(3 * bytes);
        // About a quarter of the bytes are forced to 0, which makes equal neighbours, and with
        // them the ties of the Paeth choice, far more common than in plain noise.
        for (uint8_t& b : prior) b = static_cast<uint8_t>(random() % 4 == 0 ? 0 : random());
        for (uint8_t& b : filtered) b = static_cast<uint8_t>(random() % 4 == 0 ? 0 : random());
        std::vector<uint8_t> expected(2 * bytes);
        for (size_t i = 0; i < 2 * bytes; ++i) {
          const size_t x = i % bytes;
          const bool left = x >= pixelBytes;
          // The row above the second one is the first row as just rebuilt, so `expected` is filled
          // in order through both rows.
          const int b = i < bytes ? prior[x] : expected[i - bytes];
          const int c = !left ? 0 : i < bytes ? prior[x - pixelBytes] : expected[i - bytes - pixelBytes];
          expected[i] = static_cast<uint8_t>(filtered[bytes + i] + Predict(4, left ? expected[i - pixelBytes] : 0, b, c));
        }
        // The first row's output 1 byte before its filtered bytes, which start at `bytes + 1`.
        std::vector<uint8_t> buffer(filtered);
        std::vector<uint8_t> second(bytes);
        // For 10 RGB pixels `bytes` is 30: the filtered rows start at 30 and 60, and the first
        // output fills 29 to 58. It overwrites its own input one byte behind and stays clear of
        // the second row's, whose output goes to a separate buffer.
        pair(buffer.data() + bytes, buffer.data() + 2 * bytes, prior.data(), buffer.data() + bytes - 1,
             second.data(), bytes);
        std::vector<uint8_t> got(buffer.begin() + static_cast<std::ptrdiff_t>(bytes - 1),
                                 buffer.begin() + static_cast<std::ptrdiff_t>(2 * bytes - 1));
        got.insert(got.end(), second.begin(), second.end());
        ASSERT_EQ(got, expected) << row.name << ", " << pixels << " pixels of " << pixelBytes << " bytes";
      }
    }
  }
}

// A PNG of `samples` with the rows filtered as given, deflated at `level`, its image data split
// into chunks of `split` bytes (0: one chunk).
std::vector<uint8_t> MakePng(uint32_t width, uint32_t height, size_t channels, const std::vector<uint8_t>& samples,
                             const std::vector<int>& filters, int level, size_t split) {
  const std::vector<uint8_t> filtered = FilterRows(samples, size_t{width} * channels, channels, filters);
  // compressBound gives a size that one compress2 call cannot exceed. The variable goes in as the
  // capacity and comes back as the bytes written, to which the buffer is then cut.
  uLongf deflatedBytes = compressBound(filtered.size());
  std::vector<uint8_t> deflated(deflatedBytes);
  EXPECT_EQ(compress2(deflated.data(), &deflatedBytes, filtered.data(), filtered.size(), level), Z_OK);
  deflated.resize(deflatedBytes);
  std::vector<uint8_t> png = testing::PngSignature();
  testing::AppendChunk(png, "IHDR",
                       testing::IhdrData(width, height, 8, channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
                                         false));
  // A zlib stream has at least its header, so the step is above 0 even for `split` 0 and the loop
  // below moves on.
  const size_t step = split == 0 ? deflated.size() : split;
  for (size_t at = 0; at < deflated.size(); at += step) {
    const auto from = deflated.begin() + static_cast<std::ptrdiff_t>(at);
    // The last chunk takes what remains: 20 bytes split by 7 go as 7, 7 and 6.
    testing::AppendChunk(png, "IDAT", std::vector<uint8_t>(from, from + static_cast<std::ptrdiff_t>(
                                                                       std::min(step, deflated.size() - at))));
  }
  testing::AppendChunk(png, "IEND", {});
  return png;
}

struct Decoded {
  bool ok = false;
  std::string error;
  minihost::RgbaImage image;
};

// Decodes with the given decoder and level. The choice is a setting that outlives the call, not an
// argument of DecodePng, so it is made just before decoding and put back after.
Decoded DecodeWith(PngDecoder decoder, UnfilterLevel level, const std::vector<uint8_t>& png) {
  UsePngDecoder(decoder, level);
  Decoded decoded;
  decoded.ok = DecodePng(png.data(), png.size(), &decoded.image, &decoded.error);
  // Later tests start from the own decoder at kAvx2 again, whichever was asked for here.
  UsePngDecoder(PngDecoder::kOwn, UnfilterLevel::kAvx2);
  return decoded;
}

// RGB samples gain an alpha of 255, since the decoders give RGBA for both kinds. The length must
// be a multiple of `channels`.
std::vector<uint8_t> ToRgba(const std::vector<uint8_t>& samples, size_t channels) {
  if (channels == 4) return samples;
  std::vector<uint8_t> rgba;
  for (size_t i = 0; i < samples.size(); i += 3) rgba.insert(rgba.end(), {samples[i], samples[i + 1], samples[i + 2], 255});
  return rgba;
}

// Whole files through both decoders, at every level: the same rows, and the rows encoded.
TEST(OwnDecoder, GivesLibpngsRowsForEveryFilterWidthSplitAndCompression) {
  std::mt19937 random(7);
  // Each filter alone first, so that each also meets the first row, which has nothing above it.
  // The last plan sets Paeth rows in runs of two and three, an even and an odd number to pair up.
  const std::vector<std::vector<int>> filterPlans = {{0}, {1}, {2}, {3}, {4}, {4, 1, 3, 0, 2}, {4, 4, 1, 4, 4, 4, 3}};
  struct Shape {
    uint32_t width, height;
  };
  // Several widths lie one past a power of two, such as 17, 33, 65 and 257, which leaves a short
  // tail after whole vector steps. Heights below a plan's length use only its first filters.
  const Shape shapes[] = {{1, 1}, {1, 9}, {2, 3}, {3, 5}, {5, 4}, {7, 7}, {16, 3}, {17, 6}, {33, 5}, {65, 4}, {257, 3}};
  size_t cases = 0;
  for (const size_t channels : {size_t{3}, size_t{4}}) {
    for (const Shape& shape : shapes) {
      const size_t rowBytes = size_t{shape.width} * channels;
      const std::vector<uint8_t> samples = Samples(rowBytes * shape.height, rowBytes, random);
      for (const std::vector<int>& filters : filterPlans) {
        // The zlib level changes with every case and the split with every fourth, so 16 cases in a
        // row meet all pairs of the two. Case 6 takes level 6 and chunks of 1 byte.
        const int level = std::vector<int>{0, 1, 6, 9}[cases % 4];  // zlib's levels
        const size_t split = std::vector<size_t>{0, 1, 7, 100}[(cases / 4) % 4];
        ++cases;
        const std::vector<uint8_t> png = MakePng(shape.width, shape.height, channels, samples, filters, level, split);
        const std::string what = std::to_string(shape.width) + " x " + std::to_string(shape.height) + ", " +
                                 std::to_string(channels) + " channels, filters from " + std::to_string(filters[0]) +
                                 ", zlib level " + std::to_string(level) + ", chunks of " + std::to_string(split);
        const Decoded reference = DecodeWith(PngDecoder::kLibpng, UnfilterLevel::kScalar, png);
        ASSERT_TRUE(reference.ok) << what << ": " << reference.error;
        // libpng's rows are first held against the samples, so a mistake in the encoding helpers
        // shows here and is not blamed on the own decoder.
        ASSERT_EQ(reference.image.pixels, ToRgba(samples, channels)) << what;
        for (const UnfilterLevelRow& row : UnfilterLevels()) {
          if (!Runs(row.level)) continue;
          const Decoded own = DecodeWith(PngDecoder::kOwn, row.level, png);
          ASSERT_TRUE(own.ok) << what << ", " << row.name << ": " << own.error;
          EXPECT_EQ(own.image.width, reference.image.width);
          EXPECT_EQ(own.image.height, reference.image.height);
          // Compared inside ASSERT_TRUE, so a failure prints the case and the level rather than
          // two long pixel vectors.
          ASSERT_TRUE(own.image.pixels == reference.image.pixels) << what << ", " << row.name;
        }
      }
    }
  }
}


// A file as a list of chunks, so that each case below changes one thing.
struct Chunk {
  const char* type;
  std::vector<uint8_t> data;
  bool badCrc = false;
};

std::vector<uint8_t> Assemble(const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> png = testing::PngSignature();
  for (const Chunk& chunk : chunks) {
    testing::AppendChunk(png, chunk.type, chunk.data);
    // A chunk ends with its CRC, so the last byte belongs to the CRC even when the chunk has no
    // data. Flipping one bit after appending leaves the length, type and data intact.
    if (chunk.badCrc) png.back() ^= 0x01;
  }
  return png;
}

// One complete zlib stream, which ends with its Adler-32 checksum; the wrong-checksum case relies
// on that.
std::vector<uint8_t> Compressed(const std::vector<uint8_t>& bytes) {
  uLongf size = compressBound(bytes.size());
  std::vector<uint8_t> out(size);
  EXPECT_EQ(compress2(out.data(), &size, bytes.data(), bytes.size(), 6), Z_OK);
  out.resize(size);
  return out;
}

// The rows deflated and flushed, with no final block and no checksum: a stream that never ends.
std::vector<uint8_t> Unfinished(const std::vector<uint8_t>& bytes) {
  // Zeroed so that zlib finds null allocator pointers and uses its own; deflateInit reads them.
  z_stream stream{};
  EXPECT_EQ(deflateInit(&stream, 6), Z_OK);
  // The flush adds an empty stored block after the data, so room is left beyond the bound. Were
  // the output to fill up, the flush could be incomplete.
  std::vector<uint8_t> out(compressBound(bytes.size()) + 64);
  // zlib declares the input pointer non-const by default, though deflate only reads through it.
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  // Z_SYNC_FLUSH writes out all the input and ends on a byte boundary, without marking a last
  // block. The bytes appended by the damaged-stream case thus start exactly where a new block
  // would.
  EXPECT_EQ(deflate(&stream, Z_SYNC_FLUSH), Z_OK);
  out.resize(out.size() - stream.avail_out);
  // Frees the state. zlib reports an error for a stream ended before it is finished, which is
  // intended here, so the result is not checked.
  deflateEnd(&stream);
  return out;
}

// Damaged and unusual files: the own decoder refuses or reads them as libpng does, in its words.
TEST(OwnDecoder, RefusesAndPassesWhatLibpngDoes) {
  constexpr uint32_t kWidth = 20, kHeight = 6;
  std::mt19937 random(5);
  const std::vector<uint8_t> samples = Samples(size_t{kWidth} * 4 * kHeight, size_t{kWidth} * 4, random);
  const std::vector<uint8_t> rows = FilterRows(samples, size_t{kWidth} * 4, 4, {4, 1, 2, 3, 0, 4});
  const std::vector<uint8_t> data = Compressed(rows);
  const std::vector<uint8_t> header = testing::IhdrData(kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB_ALPHA, false);
  // The cut falls inside the zlib stream, so the good file also shows that a stream runs on across
  // IDAT chunks.
  const size_t third = data.size() / 3;
  const std::vector<uint8_t> part1(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(third));
  const std::vector<uint8_t> part2(data.begin() + static_cast<std::ptrdiff_t>(third), data.end());
  const std::vector<uint8_t> good = Assemble({{"IHDR", header}, {"IDAT", part1}, {"IDAT", part2}, {"IEND", {}}});
  const auto withRows = [&](std::vector<uint8_t> filtered) {
    return Assemble({{"IHDR", header}, {"IDAT", Compressed(filtered)}, {"IEND", {}}});
  };
  std::vector<uint8_t> badFilter = rows;
  // A filtered row takes 1 + 4 * 20 = 81 bytes, so index 162 is the filter byte of the third row.
  // The format defines filters 0 to 4, and 5 is the first number past them.
  badFilter[2 * (1 + 4 * kWidth)] = 5;
  std::vector<uint8_t> extraRow = rows;
  // A seventh row, a copy of the first with its filter byte, where the header states six.
  extraRow.insert(extraRow.end(), rows.begin(), rows.begin() + 1 + 4 * kWidth);
  std::vector<uint8_t> badChecksum = data;
  // The last byte is part of the Adler-32, so the rows still inflate correctly and only the
  // checksum disagrees.
  badChecksum.back() ^= 0x40;
  std::vector<uint8_t> trailing = data;
  // Four bytes inside the same IDAT but past the end of the zlib stream; the chunk's CRC covers
  // them and is right.
  trailing.insert(trailing.end(), {1, 2, 3, 4});
  const struct {
    const char* name;
    std::vector<uint8_t> png;
    // Whether both decoders are expected to read the file. One that reads must also give exactly
    // `samples`.
    bool reads;
  } kCases[] = {
      {"good", good, true},
      {"cut inside the image data", std::vector<uint8_t>(good.begin(), good.begin() + 60), false},
      {"cut inside IEND", std::vector<uint8_t>(good.begin(), good.end() - 2), false},
      {"no IEND", std::vector<uint8_t>(good.begin(), good.end() - 12), false},
      {"an IDAT's CRC wrong", Assemble({{"IHDR", header}, {"IDAT", part1, true}, {"IDAT", part2}, {"IEND", {}}}),
       false},
      {"IEND's CRC wrong", Assemble({{"IHDR", header}, {"IDAT", data}, {"IEND", {}, true}}), false},
      {"an ancillary chunk after the data, its CRC wrong",
       Assemble({{"IHDR", header}, {"IDAT", data}, {"tEXt", {'a', 0, 'b'}, true}, {"IEND", {}}}), true},
      {"an unknown critical chunk after the data",
       Assemble({{"IHDR", header}, {"IDAT", data}, {"CRIT", {1, 2}}, {"IEND", {}}}), true},
      {"an unknown critical chunk after the data, its CRC wrong",
       Assemble({{"IHDR", header}, {"IDAT", data}, {"CRIT", {1, 2}, true}, {"IEND", {}}}), false},
      {"a header after the data", Assemble({{"IHDR", header}, {"IDAT", data}, {"IHDR", header}, {"IEND", {}}}),
       false},
      {"an empty IDAT after a text chunk",
       Assemble({{"IHDR", header}, {"IDAT", data}, {"tEXt", {'a', 0}}, {"IDAT", {}}, {"IEND", {}}}), true},
      {"bytes after the stream's end", Assemble({{"IHDR", header}, {"IDAT", trailing}, {"IEND", {}}}), true},
      {"a stream short of the last row",
       withRows(std::vector<uint8_t>(rows.begin(), rows.end() - 1)), false},
      {"a row with filter 5", withRows(badFilter), false},
      {"a stream's checksum wrong", Assemble({{"IHDR", header}, {"IDAT", badChecksum}, {"IEND", {}}}), false},
      {"a stream one row longer", withRows(extraRow), true},
      {"a stream that stops after its rows without its end",
       Assemble({{"IHDR", header}, {"IDAT", Unfinished(rows)}, {"IEND", {}}}), false},
      // Met as the last row is inflated, since a block's header gives no bytes: refused.
      {"a stream damaged right after its rows",
       Assemble({{"IHDR", header}, {"IDAT", [&] {
                   std::vector<uint8_t> damaged = Unfinished(rows);
                   // Deflate reads bits from the lowest up: the first 1 marks a last block and the
                   // next two give type 3, which the format does not allow.
                   damaged.insert(damaged.end(), {0xFF, 0xFF, 0xFF, 0xFF});  // no block has type 3
                   return damaged;
                 }()},
                 {"IEND", {}}}),
       false},
  };
  for (const auto& c : kCases) {
    const Decoded reference = DecodeWith(PngDecoder::kLibpng, UnfilterLevel::kScalar, c.png);
    const Decoded own = DecodeWith(PngDecoder::kOwn, UnfilterLevel::kAvx2, c.png);
    EXPECT_EQ(reference.ok, c.reads) << c.name << ": " << reference.error;
    EXPECT_EQ(own.ok, c.reads) << c.name << ": " << own.error;
    if (own.ok) {
      EXPECT_EQ(own.image.pixels, samples) << c.name;
    } else {
      // rfind with position 0 matches only at the start, so this checks the prefix.
      EXPECT_EQ(own.error.rfind("damaged PNG: ", 0), 0u) << c.name << ": " << own.error;
      // A refused file must leave no half-decoded pixels with the caller.
      EXPECT_TRUE(own.image.pixels.empty()) << c.name;
    }
    // The wording is compared only when both refuse; if they disagree on that, the checks above
    // have already failed.
    if (!own.ok && !reference.ok) {
      EXPECT_EQ(own.error, reference.error) << c.name;
    }
  }
}

// The data bytes of every IDAT chunk of a well-formed file.
uint64_t ImageDataBytes(const std::vector<uint8_t>& png) {
  uint64_t total = 0;
  // The walk starts past the 8-byte signature. A chunk is 4 bytes of length, 4 of type, the data
  // and 4 of CRC, so 12 bytes must remain for its fixed parts to be readable.
  for (size_t at = 8; at + 12 <= png.size();) {
    // The length is big-endian: 00 00 00 32 in hex is 50. Each byte is widened to uint32_t first,
    // since shifting a promoted int by 24 could reach its sign bit.
    const uint32_t length = uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 | png[at + 3];
    if (std::equal(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                   "IDAT")) {
      total += length;
    }
    at += 12 + length;
  }
  return total;
}

// Admits every image and keeps the read-ahead size it was told, so the test can compare that with
// the file.
struct RecordingAdmission final : PixelAdmission {
  bool Admit(uint32_t, uint32_t, uint64_t readAheadBytes, std::string*) override {
    held = readAheadBytes;
    return true;
  }
  // Starts at a value no case expects, so an admission that was never asked is not mistaken for
  // one told 0, the right answer for libpng.
  uint64_t held = UINT64_MAX;
};

// A file's image data, which the own decoder holds whole, is admitted with its image; libpng
// streams it and holds none.
TEST(OwnDecoder, AdmitsTheImageDataItHoldsWithAFilesImage) {
  std::mt19937 random(3);
  const std::vector<uint8_t> samples = Samples(size_t{40} * 4 * 30, size_t{40} * 4, random);
  // Chunks of 50 bytes spread the image data over several IDATs, so the amount held must be their
  // sum, without the 12 bytes around each.
  const std::vector<uint8_t> png = MakePng(40, 30, 4, samples, {4, 1}, 6, 50);
  const testing::ScratchFolder folder("own-decoder-admission");
  testing::WriteBytes(folder / "layer.png", png);
  for (const PngDecoder decoder : {PngDecoder::kOwn, PngDecoder::kLibpng}) {
    UsePngDecoder(decoder, UnfilterLevel::kAvx2);
    RecordingAdmission admission;
    minihost::RgbaImage image;
    std::string error;
    EXPECT_TRUE(ReadPng((folder / "layer.png").string(), &image, &error, &admission)) << error;
    EXPECT_EQ(image.pixels, samples);
    EXPECT_EQ(admission.held, decoder == PngDecoder::kOwn ? ImageDataBytes(png) : 0u);
  }
  // The loop ends on libpng, so the setting is put back for the tests that follow.
  UsePngDecoder(PngDecoder::kOwn, UnfilterLevel::kAvx2);
}

}  // namespace
}  // namespace outerglow

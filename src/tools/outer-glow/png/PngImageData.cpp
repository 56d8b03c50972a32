// The image data of 8-bit RGB and RGBA PNGs without interlace, and the chunks after it.
//
// The filtered rows are inflated straight into the pixels' memory and undone there, so the decode
// holds the pixels and the compressed data and nothing more. With p = 3 or 4 bytes a pixel, a
// filtered row is 1 + p·w bytes and a pixel row 4·w:
// - RGBA: the rows are inflated at the start of h·(4w + 1) bytes; row y is undone from
//   y·(4w + 1) + 1 to 4w·y, y + 1 bytes before its filtered bytes, front to back, as
//   UnfilterFunction allows, the row above it already in place.
// - RGB: the rows are inflated at the end of the 4w·h pixel bytes, from P = 4w·h - h·(3w + 1) =
//   h·(w - 1); row y is undone into a row of its own beside the one above it, then spread to RGBA
//   at 4w·y. That ends at 4w·(y + 1), and the next row's filtered bytes start at
//   P + (y + 1)·(3w + 1) = 4w·(y + 1) + (h - y - 1)·(w - 1), never before: no byte still to be
//   read is overwritten.
#include "png/PngImageData.h"

#if defined(OG_PNG_LIBDEFLATE)
#include <libdeflate.h>
#include <zlib.h>
#endif

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "BlockRecycler.h"
#include "png/PngIo.h"
#include "png/PngSource.h"

namespace outerglow {

#if !defined(OG_PNG_LIBDEFLATE)

bool HasOwnDecoder() { return false; }

bool DecodeImageData(const ImageDataPlan&, PngSource*, minihost::RgbaImage*, PixelAdmission*, std::string* error,
                     bool*) {
  *error = "this build has no decoder of its own";
  return false;
}

#else

namespace {

// A chunk: 4-byte big-endian length, 4-byte type, the data, a 4-byte CRC of the type and data.
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kChunkCrcBytes = 4;
constexpr uint32_t kLargestChunkLength = 0x7FFFFFFF;
// Chunk data is read in pieces of this size, so that no stated length takes memory of its own.
constexpr size_t kPieceBytes = size_t{64} << 10;
// A type's fifth bit of its first letter: clear for a chunk the image cannot be read without.
constexpr uint8_t kAncillaryBit = 0x20;

// Messages as libpng words the same faults.
constexpr const char* kEndsEarly = "the file ends too early";

uint32_t BigEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]};
}

struct ChunkHeader {
  uint32_t length = 0;
  char type[5] = {};
  bool Is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
  bool Critical() const { return (static_cast<uint8_t>(type[0]) & kAncillaryBit) == 0; }
};

// The next chunk's header, its length and type checked; false with the reason.
bool ReadHeader(PngSource* source, ChunkHeader* header, std::string* error) {
  uint8_t bytes[kChunkHeaderBytes];
  if (source->Read(bytes, sizeof bytes) != sizeof bytes) {
    *error = kEndsEarly;
    return false;
  }
  header->length = BigEndian32(bytes);
  std::memcpy(header->type, bytes + 4, 4);
  if (header->length > kLargestChunkLength) {
    *error = "PNG unsigned integer out of range";
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    const uint8_t c = bytes[4 + i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      *error = "invalid chunk type";
      return false;
    }
  }
  return true;
}

// Reads the chunk's CRC and checks it against `crc`, the CRC of its type and data.
bool CheckCrc(PngSource* source, const ChunkHeader& header, uint32_t crc, std::string* error) {
  uint8_t stored[kChunkCrcBytes];
  if (source->Read(stored, sizeof stored) != sizeof stored) {
    *error = kEndsEarly;
    return false;
  }
  if (BigEndian32(stored) != crc) {
    *error = std::string(header.type) + ": CRC error";
    return false;
  }
  return true;
}

// Reads a chunk's data and CRC past its header, appending the data to `kept` when given; the CRC
// is checked where it matters, for every critical chunk (an ancillary one's is not, as libpng
// passes over a damaged ancillary chunk).
bool ReadChunkBody(PngSource* source, const ChunkHeader& header, std::vector<uint8_t>* kept, std::string* error) {
  uint32_t crc = libdeflate_crc32(0, header.type, 4);
  uint8_t piece[kPieceBytes];
  for (uint32_t left = header.length; left > 0;) {
    const size_t step = std::min<size_t>(left, sizeof piece);
    uint8_t* into = piece;
    if (kept != nullptr) {
      kept->resize(kept->size() + step);  // within the room taken for the measured run
      into = kept->data() + kept->size() - step;
    }
    if (source->Read(into, step) != step) {
      *error = kEndsEarly;
      return false;
    }
    if (header.Critical()) crc = libdeflate_crc32(crc, into, step);
    left -= static_cast<uint32_t>(step);
  }
  if (!header.Critical()) {
    uint8_t skipped[kChunkCrcBytes];
    if (source->Read(skipped, sizeof skipped) == sizeof skipped) return true;
    *error = kEndsEarly;
    return false;
  }
  return CheckCrc(source, header, crc, error);
}

// The run of IDAT chunks, their data joined, and the header of the chunk after it.
bool GatherImageData(const ImageDataPlan& plan, PngSource* source, std::vector<uint8_t>* data, ChunkHeader* next,
                     std::string* error) {
  ChunkHeader header;
  header.length = plan.firstChunkLength;
  std::memcpy(header.type, "IDAT", 4);
  for (;;) {
    // Every length is capped by the bytes really there, which the run was measured at.
    if (header.length > plan.heldBytes - std::min<uint64_t>(plan.heldBytes, data->size())) {
      *error = kEndsEarly;
      return false;
    }
    if (!ReadChunkBody(source, header, data, error) || !ReadHeader(source, &header, error)) return false;
    if (!header.Is("IDAT")) break;
  }
  *next = header;
  return true;
}

// The chunks after the image data up to IEND, as libpng reads them after the rows: each passes
// unused (further image data too, all of it inflated), but a damaged critical chunk, or a second
// header, stops the read.
bool ReadToImageEnd(PngSource* source, ChunkHeader header, std::string* error) {
  for (;;) {
    if (header.Is("IHDR")) {
      *error = "IHDR: out of place";
      return false;
    }
    if (!ReadChunkBody(source, header, nullptr, error)) return false;
    if (header.Is("IEND")) return true;
    if (!ReadHeader(source, &header, error)) return false;
  }
}

// zlib's inflate over `data`, fed in pieces that its 32-bit counts can hold.
struct RowInflater {
  explicit RowInflater(const std::vector<uint8_t>& held) : data(held) {}
  ~RowInflater() {
    if (started) inflateEnd(&stream);
  }
  RowInflater(const RowInflater&) = delete;
  RowInflater& operator=(const RowInflater&) = delete;

  // Inflates into `out` until it is full, the stream ends, the data runs out or zlib finds damage.
  int Into(uint8_t* out, size_t bytes) {
    constexpr size_t kMostPerCall = size_t{1} << 30;
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(bytes);
    int result = Z_OK;
    while (result == Z_OK && stream.avail_out > 0) {
      if (stream.avail_in == 0 && fed < data.size()) {
        stream.next_in = const_cast<Bytef*>(data.data() + fed);
        stream.avail_in = static_cast<uInt>(std::min(kMostPerCall, data.size() - fed));
        fed += stream.avail_in;
      }
      if (stream.avail_in == 0) return Z_BUF_ERROR;  // the data ends
      result = inflate(&stream, Z_NO_FLUSH);
    }
    ended = ended || result == Z_STREAM_END;
    return result;
  }

  const std::vector<uint8_t>& data;
  z_stream stream{};
  size_t fed = 0;
  bool started = false;
  bool ended = false;  // the stream's end has been reached
};

// A stream that libdeflate does not take whole with exactly the rows, read as libpng reads it:
// zlib, one row's bytes a call, each a row's failure in libpng's words ("Not enough image data"
// where the stream or the data ends first); then the rest of the stream as libpng finishes it,
// where damage (a checksum, bytes past the rows) and further rows pass, but data that ends
// before the stream does is still refused.
bool InflateRowByRow(const std::vector<uint8_t>& data, uint8_t* out, size_t bytes, size_t rowBytes,
                     std::string* error, bool* outOfMemory) {
  RowInflater inflater(data);
  inflater.started = inflateInit2(&inflater.stream, 0) == Z_OK;  // 0: the window the stream states
  if (!inflater.started) {
    *outOfMemory = true;
    *error = "not enough memory to decode";
    return false;
  }
  for (size_t done = 0; done < bytes; done += rowBytes) {
    const size_t row = std::min(rowBytes, bytes - done);
    const int result = inflater.Into(out + done, row);
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
      *error = std::string("IDAT: ") + (inflater.stream.msg != nullptr ? inflater.stream.msg : "damaged data");
      return false;
    }
    if (inflater.stream.avail_out > 0) {
      *error = "Not enough image data";
      return false;
    }
  }
  uint8_t rest[4096];
  while (!inflater.ended) {
    const int result = inflater.Into(rest, sizeof rest);
    if (result == Z_BUF_ERROR) {
      *error = "Not enough image data";
      return false;
    }
    if (result != Z_OK && result != Z_STREAM_END) return true;  // damage past the rows
  }
  return true;
}

// Inflates the zlib stream `data` into exactly `out`'s `bytes`, `rowBytes` a row: libdeflate at
// once where the stream is whole and holds exactly the rows; otherwise as libpng would
// (InflateRowByRow). Bytes after the stream's end are ignored, as libpng does.
bool Inflate(const std::vector<uint8_t>& data, uint8_t* out, size_t bytes, size_t rowBytes, std::string* error,
             bool* outOfMemory) {
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  if (inflater == nullptr) {
    *outOfMemory = true;
    *error = "not enough memory to decode";
    return false;
  }
  size_t used = 0;
  const libdeflate_result result =
      libdeflate_zlib_decompress_ex(inflater, data.data(), data.size(), out, bytes, &used, nullptr);
  libdeflate_free_decompressor(inflater);
  return result == LIBDEFLATE_SUCCESS || InflateRowByRow(data, out, bytes, rowBytes, error, outOfMemory);
}

// RGB pixels to RGBA, opaque.
void SpreadToRgba(const uint8_t* rgb, uint8_t* rgba, size_t width) {
  for (size_t x = 0; x < width; ++x) {
    rgba[4 * x] = rgb[3 * x];
    rgba[4 * x + 1] = rgb[3 * x + 1];
    rgba[4 * x + 2] = rgb[3 * x + 2];
    rgba[4 * x + 3] = 0xFF;
  }
}

bool ValidFilter(uint8_t filter, std::string* error) {
  if (filter < kRowFilterCount) return true;
  *error = "bad adaptive filter value";
  return false;
}

// Undoes every row in place (see the top of the file), two consecutive Paeth rows at once where
// the level has the pair form, telling the admission of each.
bool UnfilterRows(const ImageDataPlan& plan, uint8_t* pixels, PixelAdmission* admission, std::string* error) {
  const UnfilterLevelRow& kernels = UnfilterRowAt(plan.level);
  const bool rgba = plan.channels == 4;
  const size_t size = rgba ? 1 : 0;  // the tables' index of the pixel size
  PaethPairFunction* const pair = kernels.paethPairs[size];
  const size_t width = plan.width;
  const size_t pixelRow = 4 * width;
  const size_t sampleRow = static_cast<size_t>(plan.channels) * width;
  const size_t filteredRow = 1 + sampleRow;
  const uint8_t* const filtered = rgba ? pixels : pixels + size_t{plan.height} * (width - 1);
  // Rows of their own, zeros at first. RGB: three slots, the row above and the one or two being
  // undone, spread to RGBA once undone. RGBA: the first row's row above, and a pair's second row,
  // which would overwrite the end of the first's filtered bytes in place.
  std::vector<uint8_t> slots(3 * sampleRow, 0);
  const auto slot = [&slots, sampleRow](size_t index) { return slots.data() + sampleRow * (index % 3); };
  size_t above = 0;  // RGB: the slot of the row above
  for (size_t y = 0; y < plan.height;) {
    const uint8_t* const row = filtered + filteredRow * y;
    if (!ValidFilter(row[0], error)) return false;
    const bool paired = pair != nullptr && row[0] == static_cast<uint8_t>(RowFilter::kPaeth) && y + 1 < plan.height &&
                        row[filteredRow] == static_cast<uint8_t>(RowFilter::kPaeth);
    uint8_t* const out0 = rgba ? pixels + pixelRow * y : slot(above + 1);
    uint8_t* const out1 = rgba ? slot(1) : slot(above + 2);
    const uint8_t* const prior = rgba ? (y == 0 ? slot(0) : out0 - pixelRow) : slot(above);
    if (paired) {
      pair(row + 1, row + filteredRow + 1, prior, out0, out1, sampleRow);
    } else {
      kernels.rows[row[0]][size](row + 1, prior, out0, sampleRow);
    }
    if (rgba && paired) std::memcpy(out0 + pixelRow, out1, pixelRow);
    if (!rgba) {
      SpreadToRgba(out0, pixels + pixelRow * y, width);
      if (paired) SpreadToRgba(out1, pixels + pixelRow * (y + 1), width);
      above += paired ? 2 : 1;
    }
    y += paired ? 2 : 1;
    if (admission != nullptr) admission->RowsDecoded(y, plan.height);
  }
  return true;
}

}  // namespace

bool HasOwnDecoder() { return true; }

bool DecodeImageData(const ImageDataPlan& plan, PngSource* source, minihost::RgbaImage* image,
                     PixelAdmission* admission, std::string* error, bool* outOfMemory) {
  const size_t filteredBytes = static_cast<size_t>(FilteredImageBytes(plan.width, plan.height, plan.channels, 8, false));
  const size_t pixelBytes = size_t{plan.width} * plan.height * minihost::kBytesPerPixel;
  // The image data first: a file cut short, or a damaged chunk, never touches the pixels' memory.
  std::vector<uint8_t> data;
  ChunkHeader next;
  try {
    // Large pages for both, as for every frame's memory: a few faults where there were thousands.
    minihost::ReserveBytes(&data, static_cast<size_t>(plan.heldBytes));
    if (!GatherImageData(plan, source, &data, &next, error)) return false;
    image->pixels.clear();
    minihost::ReserveBytes(&image->pixels, std::max(filteredBytes, pixelBytes));
    image->pixels.resize(std::max(filteredBytes, pixelBytes));
  } catch (const std::bad_alloc&) {
    *outOfMemory = true;
    *error = "not enough memory for the image data and the pixels";
    return false;
  }
  // Where the filtered rows go: see the top of the file.
  uint8_t* const inflated = image->pixels.data() + (plan.channels == 3 ? pixelBytes - filteredBytes : 0);
  const size_t filteredRow = 1 + size_t{plan.width} * static_cast<size_t>(plan.channels);
  if (!Inflate(data, inflated, filteredBytes, filteredRow, error, outOfMemory)) return false;
  std::vector<uint8_t>().swap(data);
  if (!UnfilterRows(plan, image->pixels.data(), admission, error)) return false;
  image->pixels.resize(pixelBytes);
  image->width = static_cast<int32_t>(plan.width);
  image->height = static_cast<int32_t>(plan.height);
  return ReadToImageEnd(source, next, error);
}

#endif

}  // namespace outerglow

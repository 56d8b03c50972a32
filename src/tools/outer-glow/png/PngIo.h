// PNG files in and out of the tool: any PNG that libpng reads becomes an 8-bit straight-alpha
// RGBA image, decoded as it streams from the file or pipe (8-bit RGB and RGBA by the tool's own
// decoder, PngImageData.h, with the same rows); results are encoded in memory (and written by
// OutputFile.h).
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "MiniHost.h"
#include "png/PngUnfilter.h"

namespace outerglow {

class MemoryBudget;

// The host renders layers up to this many pixels on a side; larger inputs are refused.
inline constexpr int32_t kMaxLayerSide = velmora::kMaxBufferSide;

// The most memory that reading takes for any one chunk before the pixels (an iCCP profile, the
// largest chunk a read keeps): 2 MiB, many times a real profile; a longer one is dropped with a
// warning. Every chunk that neither the decode nor a written file uses is skipped unread.
inline constexpr uint64_t kMostChunkBytes = uint64_t{2} << 20;

// How hard the encoder works: fast suits batches and previews, small suits files kept for long.
enum class PngCompression { Fast, Small };

// Called once a file's header has been read and checked, before any pixel memory is taken: the
// tool's memory budget reserves the image's need here, and may refuse it with a message.
// `readAheadBytes` is what the reading may hold besides the pixels until the decode has read it
// (a pipe's image data, read ahead to be measured; a file's when the own decoder holds it whole,
// else 0 for a file).
class PixelAdmission {
 public:
  virtual bool Admit(uint32_t width, uint32_t height, uint64_t readAheadBytes, std::string* error) = 0;
  // After a refused Admit: true when the refusal is this image's alone (the settings do not suit
  // its size), so that a stream may go on past it; false when it is the run's (its memory).
  virtual bool RefusedThisImageAlone() const { return false; }
  // Rows decoded so far of all there are (interlaced images count every pass), for progress.
  virtual void RowsDecoded(uint64_t done, uint64_t total) {
    (void)done;
    (void)total;
  }

 protected:
  ~PixelAdmission() = default;
};

// The colour-space and density chunks of an input, written to its output unchanged: the output's
// pixels are in the same colour space and at the same density. libpng's own checks bound them
// (an ICC profile it finds inconsistent is dropped, as it drops it on reading).
struct KeptPngChunks {
  std::optional<int> srgbIntent;                      // sRGB
  std::optional<int32_t> gamma;                       // gAMA, 100000 times the gamma
  std::optional<std::array<int32_t, 8>> chromaticity; // cHRM: white, red, green, blue x and y, times 100000
  std::optional<std::string> iccName;                 // iCCP: its name and its uncompressed profile
  std::vector<uint8_t> iccProfile;
  struct Density {
    uint32_t x = 0, y = 0;
    int unit = 0;  // 1: per metre, 0: aspect ratio only
  };
  std::optional<Density> density;                     // pHYs

  uint64_t HeldBytes() const { return iccProfile.size() + (iccName ? iccName->size() : 0); }
};

// What reading an input found besides its pixels.
struct PngReadNotes {
  KeptPngChunks chunks;
  bool sixteenBit = false;  // its samples had 16 bits and were rounded to 8
};

// What a result's file says besides its pixels: the input's kept chunks and, in an oFFs chunk,
// the result's position relative to the layer in pixels (the negative of the layer's place in it).
struct PngWriteExtras {
  const KeptPngChunks* chunks = nullptr;
  std::optional<std::array<int32_t, 2>> offset;
};

// The bytes of filtered image data that a PNG of this header inflates to: every row a filter byte
// and its packed samples, over the seven Adam7 passes (empty passes have no rows) when interlaced.
uint64_t FilteredImageBytes(uint32_t width, uint32_t height, int channels, int bitDepth, bool interlaced);

// The most bytes of a PNG that the tool holds ahead of its decode, for an image of
// `filteredBytes` (FilteredImageBytes): a pipe's image data read ahead to be measured, a stream's
// image read whole to be decoded on another thread; admitted with the image before any is read.
uint64_t MostHeldImageData(uint64_t filteredBytes);

// Which decoder reads the PNGs most programs write, 8-bit RGB and RGBA without interlace or tRNS:
// the tool's own (PngImageData.h), where the build has it, or libpng, which reads every other PNG.
// Both give the same rows. OUTER_GLOW_PNG_DECODE=libpng leaves every PNG to libpng; "scalar" and
// "sse2" cap the own decoder's unfilter level (PngUnfilter.h).
enum class PngDecoder { kOwn, kLibpng };

// For tests, the fuzzer and the benchmarks: the decoder and unfilter level of every read that
// starts after the call, in place of the environment's.
void UsePngDecoder(PngDecoder decoder, UnfilterLevel level);

// Decodes PNG bytes of any colour type and depth (grey, palette, 16-bit, tRNS, interlaced) into
// 8-bit RGBA. 16-bit samples are scaled to 8 bits with rounding. Before any pixel memory is taken
// it refuses images wider or taller than kMaxLayerSide, and image data (the IDAT chunks, each
// counted by the bytes really there, whatever its length says) too short to inflate to the
// stated rows, then asks `admission`, if any.
bool DecodePng(const uint8_t* data, size_t size, minihost::RgbaImage* image, std::string* error,
               PixelAdmission* admission = nullptr, PngReadNotes* notes = nullptr);

// DecodePng streamed from a file, or standard input for "-": the signature is checked from the
// first 8 bytes and the rest is read as libpng asks for it, never the whole file at once.
bool ReadPng(const std::string& path, minihost::RgbaImage* image, std::string* error,
             PixelAdmission* admission = nullptr, PngReadNotes* notes = nullptr);

// The rest of one PNG from an open stream whose signature has been read and checked, as ReadPng
// reads it: no byte past its IEND chunk is taken, so the next PNG of the stream begins there.
bool ReadPngAfterSignature(std::FILE* file, minihost::RgbaImage* image, std::string* error,
                           PixelAdmission* admission = nullptr, PngReadNotes* notes = nullptr);

// Encodes an RGBA image as an 8-bit RGBA PNG, with the chunks and offset of `extras` before its
// data. At its peak it holds the image data deflated and one strip workspace (RenderMemory.h
// counts it), and one more workspace for each idle thread that joins in with room from `budget`,
// when given (PngStripDeflate.h).
bool EncodePng(const minihost::RgbaImage& image, PngCompression compression, std::vector<uint8_t>* png,
               std::string* error, const PngWriteExtras& extras = {}, MemoryBudget* budget = nullptr);

}  // namespace outerglow

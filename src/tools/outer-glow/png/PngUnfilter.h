// Undoing the per-row filters of 8-bit RGB and RGBA image data, the decoder's inner loop, through
// one table of every instruction-set level: plain C++, SSE2 and AVX2, chosen once at run time. Every
// level writes the same bytes; the plain C++ level runs everywhere and stays selectable (the
// OUTER_GLOW_PNG_DECODE environment variable, see PngIo.h), so that tests run each level.
// The tool's own: it shares no code with the effect module's vector levels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace outerglow {

// A row's filter, its first byte in the image data: how each byte was predicted from the byte one
// pixel to the left (a), the byte above (b) and the byte above that one (c), 0 where there is none.
enum class RowFilter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };
inline constexpr int kRowFilterCount = 5;

// One filter undone over one row of `bytes` bytes, a whole number of pixels of 3 or 4 bytes: `out`
// gets the row's bytes from its filtered bytes `filtered` and the row above as already undone,
// `prior` (zeros for the first row). `out` may lie before `filtered` in the same buffer, never
// after it: each byte of `filtered` is read before the byte of `out` at the same index is
// written, front to back, and `prior` overlaps neither.
using UnfilterFunction = void(const uint8_t* filtered, const uint8_t* prior, uint8_t* out, size_t bytes);

// Two consecutive Paeth rows at once, the lower one a pixel behind the upper, so that each step
// undoes a pixel of each and the wait for the pixel to the left is shared: `filtered0` and
// `filtered1` the rows' filtered bytes, `prior` the row above the first, `out0` the first row's
// bytes (which may lie before `filtered0` as in UnfilterFunction) and `out1` the second's, in
// memory of its own.
using PaethPairFunction = void(const uint8_t* filtered0, const uint8_t* filtered1, const uint8_t* prior,
                               uint8_t* out0, uint8_t* out1, size_t bytes);

// The levels are a tree whose every chain ends at the plain C++ level, as the effect's are.
enum class UnfilterLevel : int32_t {
  kScalar = 0,  // plain C++, any processor
  kSse2 = 1,    // x86-64: 128-bit integer vectors, every such processor; falls back to kScalar
  kAvx2 = 2,    // x86-64 with AVX2 where the processor and the system offer it; falls back to kSse2
};

// Every function of one level, by filter and by pixel size (index 0: 3 bytes, 1: 4 bytes); a level
// without the pair form has null there, and undoes such rows one at a time.
struct UnfilterKernels {
  UnfilterFunction* rows[kRowFilterCount][2] = {};
  PaethPairFunction* paethPairs[2] = {};
};

// A row of the table. A level this build has no code for keeps its row, with null functions, and
// never runs.
struct UnfilterLevelRow : UnfilterKernels {
  UnfilterLevel level = UnfilterLevel::kScalar;
  const char* name = "";  // as tests and benchmarks name it: "Scalar", "Sse2", "Avx2"
  UnfilterLevel fallback = UnfilterLevel::kScalar;
  bool runs = false;  // this build has its code and this processor runs it
};

struct UnfilterLevelTable {
  const UnfilterLevelRow* rows;
  size_t count;
  const UnfilterLevelRow* begin() const { return rows; }
  const UnfilterLevelRow* end() const { return rows + count; }
};
// Most capable first, the plain C++ level last; filled once on first use.
UnfilterLevelTable UnfilterLevels();

// `wanted`'s row where it runs here, else the first of its fallbacks that does.
const UnfilterLevelRow& UnfilterRowAt(UnfilterLevel wanted);

}  // namespace outerglow

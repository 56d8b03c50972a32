// The table of vector levels and the run-time choice among them: what the build compiled
// (OG_BLUR_SSE2, OG_BLUR_AVX2, set by the build only where the target is x86-64), capped by what the
// processor and the system support.
#include "blur/VectorLevel.h"

namespace lls {
namespace {

bool ProcessorRunsAvx2() {
#if defined(OG_BLUR_AVX2)
  // Reads the processor's feature bits, including whether the system saves the 256-bit registers.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

// A row for a level whose code this build lacks: it never runs, so its null passes are never handed out.
[[maybe_unused]] constexpr LevelPasses Missing(VectorLevel level, const char* name, VectorLevel fallback) {
  return {level, name, fallback, false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

// Filled on first use, when the processor can be asked; most capable first.
struct FilledTable {
  LevelPasses rows[3];

  FilledTable()
      : rows{
#if defined(OG_BLUR_AVX2)
            {VectorLevel::kAvx2, "Avx2", VectorLevel::kSse2, ProcessorRunsAvx2(), AccumulatePassAvx2,
             AccumulatePassAvx2FromPixels, GainPassAvx2,
             GainPassAvx2IntoPixels, GatherAlphaRowAvx2, ScatterAlphaRowAvx2},
#else
            Missing(VectorLevel::kAvx2, "Avx2", VectorLevel::kSse2),
#endif
#if defined(OG_BLUR_SSE2)
            {VectorLevel::kSse2, "Sse2", VectorLevel::kScalar, true, AccumulatePassSse2, nullptr, GainPassSse2, nullptr,
             GatherAlphaRowSse2, ScatterAlphaRowSse2},
#else
            Missing(VectorLevel::kSse2, "Sse2", VectorLevel::kScalar),
#endif
            {VectorLevel::kScalar, "Scalar", VectorLevel::kScalar, true, AccumulatePassScalar, nullptr, GainPassScalar, nullptr,
             GatherAlphaRowScalar, ScatterAlphaRowScalar},
        } {
  }
};

const FilledTable& Table() {
  static const FilledTable table;
  return table;
}

// The row of `level`; every enumerator has one.
const LevelPasses& RowOf(VectorLevel level) {
  for (const LevelPasses& row : Table().rows) {
    if (row.level == level) return row;
  }
  return Table().rows[sizeof Table().rows / sizeof Table().rows[0] - 1];  // the plain C++ level
}

}  // namespace

LevelTable VectorLevels() { return {Table().rows, sizeof Table().rows / sizeof Table().rows[0]}; }

VectorLevel BestVectorLevel() {
  static const VectorLevel best = [] {
    for (const LevelPasses& row : VectorLevels()) {
      if (row.runs) return row.level;
    }
    return VectorLevel::kScalar;
  }();
  return best;
}

VectorLevel AvailableVectorLevel(VectorLevel wanted) { return PassesAt(wanted).level; }

const LevelPasses& PassesAt(VectorLevel wanted) {
  const LevelPasses* row = &RowOf(wanted);
  // Every chain ends at the plain C++ level, which always runs and is its own fallback.
  while (!row->runs) {
    row = &RowOf(row->fallback);
  }
  return *row;
}

}  // namespace lls

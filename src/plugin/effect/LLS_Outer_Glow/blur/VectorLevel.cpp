// The table of vector levels and the run-time choice among them: what the build compiled
// (OG_BLUR_SSE2, OG_BLUR_AVX2, set by the build only where the target is x86-64), capped by what the
// processor and the system support.
#include "blur/VectorLevel.h"

namespace lls {

// Each vector level's passes, from its own file (LevelSse2.cpp, LevelAvx2.cpp); none where this
// build has no such file.
LevelKernels Sse2Kernels();
LevelKernels Avx2Kernels();
#if !defined(OG_BLUR_SSE2)
LevelKernels Sse2Kernels() { return {}; }
#endif
#if !defined(OG_BLUR_AVX2)
LevelKernels Avx2Kernels() { return {}; }
#endif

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

LevelKernels ScalarKernels() {
  LevelKernels kernels;
  kernels.accumulate = AccumulatePassScalar;
  kernels.gain = GainPassScalar;
  kernels.gatherAlpha = GatherAlphaRowScalar;
  kernels.scatterAlpha = ScatterAlphaRowScalar;
  return kernels;
}

// A row of the table; a level whose code this build lacks has no kernels, and never runs.
LevelPasses Row(VectorLevel level, const char* name, VectorLevel fallback, bool runs, const LevelKernels& kernels) {
  LevelPasses row;
  static_cast<LevelKernels&>(row) = kernels;
  row.level = level;
  row.name = name;
  row.fallback = fallback;
  row.runs = runs;
  return row;
}

bool Built(const LevelKernels& kernels) { return kernels.accumulate != nullptr; }

// Filled on first use, when the processor can be asked; most capable first.
struct FilledTable {
  const LevelKernels sse2 = Sse2Kernels();
  const LevelKernels avx2 = Avx2Kernels();
  LevelPasses rows[3] = {
      Row(VectorLevel::kAvx2, "Avx2", VectorLevel::kSse2, Built(avx2) && ProcessorRunsAvx2(), avx2),
      Row(VectorLevel::kSse2, "Sse2", VectorLevel::kScalar, Built(sse2), sse2),
      Row(VectorLevel::kScalar, "Scalar", VectorLevel::kScalar, true, ScalarKernels()),
  };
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

// The plain C++ unfilter, the table of levels and the run-time choice among them: what the build
// compiled (OG_PNG_SSE2, OG_PNG_AVX2, set only where the target is x86-64), capped by what the
// processor supports.
#include "png/PngUnfilter.h"

#include "png/PngUnfilterScalar.h"

namespace outerglow {

// Each vector level's functions, from its own file; none where this build has no such file.
UnfilterKernels UnfilterSse2Kernels();
UnfilterKernels UnfilterAvx2Kernels();
#if !defined(OG_PNG_SSE2)
// The empty set has null in `rows[0][0]`, so `Built` is false for it and the level keeps its table
// row but never runs.
UnfilterKernels UnfilterSse2Kernels() { return {}; }
#endif
#if !defined(OG_PNG_AVX2)
UnfilterKernels UnfilterAvx2Kernels() { return {}; }
#endif

namespace {

template <RowFilter kFilter, int kBytesPerPixel>
void UnfilterScalar(const uint8_t* filtered, const uint8_t* prior, uint8_t* out, size_t bytes) {
  UnfilterScalarFrom<kFilter, kBytesPerPixel>(filtered, prior, out, bytes, 0);
}

UnfilterKernels ScalarKernels() {
  UnfilterKernels kernels;
  kernels.rows[0][0] = kernels.rows[0][1] = UnfilterNone;
  kernels.rows[1][0] = UnfilterScalar<RowFilter::kSub, 3>;
  kernels.rows[1][1] = UnfilterScalar<RowFilter::kSub, 4>;
  // Up reads just the byte above, so the pixel size does not change the result and one
  // instantiation serves both.
  kernels.rows[2][0] = kernels.rows[2][1] = UnfilterScalar<RowFilter::kUp, 4>;
  kernels.rows[3][0] = UnfilterScalar<RowFilter::kAverage, 3>;
  kernels.rows[3][1] = UnfilterScalar<RowFilter::kAverage, 4>;
  kernels.rows[4][0] = UnfilterScalar<RowFilter::kPaeth, 3>;
  kernels.rows[4][1] = UnfilterScalar<RowFilter::kPaeth, 4>;
  return kernels;
}

bool ProcessorRunsAvx2() {
#if defined(OG_PNG_AVX2)
  // Fills in the processor data that the next call reads, which matters if the table is first
  // asked for during static initialization.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

// The None entry stands for the whole set. The AVX2 set copies it from the SSE2 set, so AVX2
// without SSE2 compiled in counts as not built.
bool Built(const UnfilterKernels& kernels) { return kernels.rows[0][0] != nullptr; }

UnfilterLevelRow Row(UnfilterLevel level, const char* name, UnfilterLevel fallback, bool runs,
                     const UnfilterKernels& kernels) {
  UnfilterLevelRow row;
  static_cast<UnfilterKernels&>(row) = kernels;
  row.level = level;
  row.name = name;
  row.fallback = fallback;
  row.runs = runs;
  return row;
}

struct FilledTable {
  // Both sets must stay declared before `rows`: members are initialized in declaration order, and
  // the initializers of `rows` read them.
  const UnfilterKernels sse2 = UnfilterSse2Kernels();
  const UnfilterKernels avx2 = UnfilterAvx2Kernels();
  UnfilterLevelRow rows[3] = {
      Row(UnfilterLevel::kAvx2, "Avx2", UnfilterLevel::kSse2, Built(avx2) && ProcessorRunsAvx2(), avx2),
      Row(UnfilterLevel::kSse2, "Sse2", UnfilterLevel::kScalar, Built(sse2), sse2),
      Row(UnfilterLevel::kScalar, "Scalar", UnfilterLevel::kScalar, true, ScalarKernels()),
  };
};

const FilledTable& Table() {
  // Built once, even when several threads ask first, and never changed, so references and pointers
  // to its rows stay valid.
  static const FilledTable table;
  return table;
}

constexpr size_t kLevelCount = sizeof(FilledTable::rows) / sizeof(FilledTable::rows[0]);

const UnfilterLevelRow& RowOf(UnfilterLevel level) {
  for (const UnfilterLevelRow& row : Table().rows) {
    if (row.level == level) return row;
  }
  // A value that matches no row gets the last one, plain C++.
  return Table().rows[kLevelCount - 1];
}

}  // namespace

UnfilterLevelTable UnfilterLevels() { return {Table().rows, kLevelCount}; }

const UnfilterLevelRow& UnfilterRowAt(UnfilterLevel wanted) {
  // Follows fallbacks until a level runs: kAvx2 on a processor without it goes to kSse2, or on to
  // kScalar if that is not built. The loop ends because the Scalar row has `runs` true.
  const UnfilterLevelRow* row = &RowOf(wanted);
  while (!row->runs) row = &RowOf(row->fallback);
  return *row;
}

}  // namespace outerglow

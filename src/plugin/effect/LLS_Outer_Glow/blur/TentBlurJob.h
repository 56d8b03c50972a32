// One run of the tent blur with everything the driver can be told: the planes and rectangles of
// TentBlurPlane, the vector level, the band height of the schedule and, for a caller whose source
// and destination rows live elsewhere (the glow mask's ARGB frame), hooks that fill and take rows.
//
// The driver runs the horizontal pass a band of rows at a time, just ahead of the vertical pass, so
// that the vertical pass reads each intermediate row while it is still in the cache. With hooks the
// intermediate plane is a ring of 2r + 2 rows plus a band or two, the source plane a ring of one
// band and the destination a ring of one band but at least two rows, so that what the blur
// touches between two frame rows stays cached.
#pragma once

#include <cstdint>

#include "blur/PassPlanes.h"
#include "blur/TentBlurPlane.h"
#include "blur/VectorLevel.h"

namespace lls {

struct BlurRowHooks {
  void* context;
  // Writes the source samples of row `row` (sourceRect width of them) to `samples`, just before the
  // horizontal pass reads them.
  void (*fillSourceRow)(void* context, int32_t row, uint8_t* samples);
  // Takes the finished samples of destination row `row` (destRect width of them), right after the
  // vertical pass has written them; they are overwritten later.
  void (*takeDestinationRow)(void* context, int32_t row, const uint8_t* samples);
  // Where its data is set: source row k and destination row k as the row at ring slot k of 4-byte
  // pixels whose first byte is the sample (alpha-first pixels), the other three bytes to keep. A
  // level whose horizontal pass reads such rows itself (LevelPasses::accumulateFromPixels) reads the
  // samples straight from them, and fillSourceRow is then called for no row; one whose vertical pass
  // writes them (LevelPasses::gainIntoPixels) writes the samples straight into them, and
  // takeDestinationRow is then called for no row.
  RowRing pixelRows{nullptr, 0, 0};
};

struct TentBlurJob {
  int32_t blur;       // 16.16 distance in samples
  int32_t intensity;  // 16.16 percentage
  // Without hooks, the plane to blur and the result plane, as for TentBlurPlane. With hooks, room for
  // working rows: min(band, source height) source rows and min(max(band, 2), destination height)
  // destination rows, which may be the same bytes.
  PlaneRef source;
  PlaneRef intermediate;  // sourceRect height rows of destRect width 16-bit samples
  PlaneRef destination;
  PlaneRect sourceRect;
  PlaneRect destRect;
  uint32_t* scratch;  // two 32-bit words per destination column
  VectorLevel level;  // lowered to what runs here
  // Rows of a band; 0 takes the height that the processor's cache sizes suggest. The choice never
  // changes a byte; tests force small and odd heights to stress the band and ring boundaries.
  int32_t bandRows;
  const BlurRowHooks* hooks;  // null for plain planes
  // Whether the intermediate plane is only a ring of IntermediateRingRows rows, as with hooks; then the
  // source and destination must be able to interleave (MayInterleave in the driver).
  bool intermediateRing = false;
};

// Blurs as TentBlurPlane does. Without hooks, every intermediate row is written as TentBlurPlane
// promises, and a destination that shares bytes with the source otherwise than as the same rows
// (same start and stride, rows apart) waits until the whole source is read.
void RunTentBlur(const TentBlurJob& job);

// Rows of the intermediate ring for a radius, a band height and the source's rows: the vertical pass
// reads rows up to 2r apart and may ask for the next band while it still reads the step before's
// leaving row, rounded up to whole bands so that no band wraps, and never more than the source's rows.
int32_t IntermediateRingRows(int32_t radius, int32_t bandRows, int32_t sourceRows);

// Columns of each strip that TentBlurPlaneThroughRing blurs apart, so that the ring of a strip's
// intermediate rows stays in the processor's cache: `columns` itself where the whole width's ring does.
int32_t RingStripColumns(int32_t radius, int32_t columns, int32_t sourceRows);

// The band height the driver takes for planes of `columns` samples a row when it is not told one:
// a multiple of the vector passes' sixteen-row groups, from the processor's reported cache size.
int32_t BandRowsFor(int32_t columns);

}  // namespace lls

// The blur driver: derives the radius, plans both axes, chooses each pass's level once, and runs the
// vertical pass down the plane with the horizontal pass a band of rows ahead of it.
#include "blur/TentBlurPlane.h"

#include <cstddef>
#include <cstdint>

#include "blur/AccumulatePass.h"
#include "blur/CacheSizes.h"
#include "blur/FixedPoint.h"
#include "blur/GainPass.h"
#include "blur/PassPlanes.h"
#include "blur/SegmentPlan.h"
#include "blur/StreamingStores.h"
#include "blur/TentBlurJob.h"
#include "blur/TentBlurPlan.h"
#include "blur/TentParameters.h"
#include "blur/VectorDivider.h"
#include "blur/VectorLevel.h"

namespace lls {
namespace {

// The vector passes' row groups: a band of a multiple of them keeps every group but the plane's
// last one full.
constexpr int32_t kGroupRows = kVectorGroupRows;
// Bands stay between one group and this many rows: past it, the passes alternate rarely enough.
constexpr int32_t kMaxBandRows = 256;
// Bytes that one band row costs in the cache with hooks: a source and a destination sample, two
// intermediate bytes and the caller's 4-byte pixel.
constexpr int64_t kBandBytesPerSample = 1 + 2 + 4;
// The ring form's column strips: never narrower than this, and a whole number of these columns, a
// 32-byte vector block of 8.8 samples, so that only the plane's last strip has a partial block.
constexpr int32_t kMinStripColumns = 256;
constexpr int32_t kStripColumnBlock = 16;

int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }

// The horizontal pass, a band at a time, as the vertical pass asks for intermediate rows.
struct BandFeed {
  const SegmentPlan* horizontal = nullptr;
  AccumulatePassFunction* accumulate = nullptr;
  int32_t divisor = 0;
  RowRing source{nullptr, 0, 0};
  RowRing intermediate{nullptr, 0, 0};
  RowRing destination{nullptr, 0, 0};
  int32_t sourceRows = 0;  // L: rows of the source span
  int32_t bandRows = 0;
  bool streamIntermediate = false;
  bool prefetchSource = false;
  const BlurRowHooks* hooks = nullptr;
  bool fillRows = false;      // the hooks fill each source row; not where the pass reads their pixels itself
  bool handBackRows = false;  // the hooks take each destination row; not where the pass writes their pixels itself
  int32_t produced = 0;  // intermediate rows written so far, a multiple of bandRows until the last band

  // Every band starts at a multiple of bandRows, and every ring that wraps holds a multiple of
  // bandRows slots, so a band's rows lie one stride apart in each ring.
  void ProduceBand() {
    const int32_t rows = Min(bandRows, sourceRows - produced);
    if (fillRows) {
      for (int32_t k = produced; k < produced + rows; ++k) {
        hooks->fillSourceRow(hooks->context, k, RingRow<uint8_t>(source, k));
      }
    }
    AccumulatePlanes planes{};
    planes.source = RingRow<const uint8_t>(source, produced);
    planes.sourceStride = source.stride;
    planes.intermediate = RingRow<uint16_t>(intermediate, produced);
    planes.intermediateStride = intermediate.stride;
    planes.rows = rows;
    planes.streamStores = streamIntermediate;
    planes.prefetchSource = prefetchSource;
    accumulate(*horizontal, planes, divisor);
    produced += rows;
  }

  void ProduceUpTo(int32_t rows) {
    const int32_t wanted = Min(rows, sourceRows);
    while (produced < wanted) {
      ProduceBand();
    }
  }

  // The vertical pass reads no row past the source's, so the rows produced are the rows that exist.
  static int32_t NeedRows(void* context, int32_t rows) {
    auto& feed = *static_cast<BandFeed*>(context);
    feed.ProduceUpTo(rows);
    return Max(feed.produced, rows);
  }

  // Only where the hooks take destination rows.
  static void RowWritten(void* context, int32_t row) {
    const auto& feed = *static_cast<const BandFeed*>(context);
    feed.hooks->takeDestinationRow(feed.hooks->context, row, RingRow<const uint8_t>(feed.destination, row));
  }
};

// The bytes from one row of a ring to the next, whichever way its rows run.
int64_t RowSpanBytes(const RowRing& rows) { return rows.stride < 0 ? -int64_t{rows.stride} : rows.stride; }

// The bytes a plane's rows span, from the lowest to one past the highest, for rows of `rowBytes`.
struct ByteSpan {
  uintptr_t first;
  uintptr_t end;
};

ByteSpan SpanOf(const PlaneRef& plane, int32_t rows, int32_t rowBytes) {
  const auto start = reinterpret_cast<uintptr_t>(plane.data);
  const ptrdiff_t last = ptrdiff_t{Max(rows - 1, 0)} * plane.stride;
  const uintptr_t low = last < 0 ? start - static_cast<uintptr_t>(-last) : start;
  const uintptr_t high = last < 0 ? start : start + static_cast<uintptr_t>(last);
  return {low, high + static_cast<uintptr_t>(Max(rowBytes, 0))};
}

// Whether the vertical pass may write destination rows while the horizontal pass has source rows
// still to read. It may when the planes share no byte. It may too when they are the same rows (same
// start and stride, rows apart): destination row i is written only once the entering tap has read
// row i + (destStart − sourceStart) + r − 1 ≥ i, so every source row is read before it is overwritten.
bool MayInterleave(const TentBlurJob& job, int32_t sourceRows, int32_t destinationRows) {
  const int32_t sourceBytes = job.sourceRect.right - job.sourceRect.left;
  const int32_t destinationBytes = job.destRect.right - job.destRect.left;
  const ByteSpan source = SpanOf(job.source, sourceRows, sourceBytes);
  const ByteSpan destination = SpanOf(job.destination, destinationRows, destinationBytes);
  if (destination.end <= source.first || source.end <= destination.first) {
    return true;
  }
  const int64_t stride = job.source.stride;
  const int64_t distinctRowBytes = stride < 0 ? -stride : stride;
  return job.source.data == job.destination.data && job.source.stride == job.destination.stride &&
         distinctRowBytes >= Max(sourceBytes, destinationBytes);
}

}  // namespace

int32_t IntermediateRingRows(int32_t radius, int32_t bandRows, int32_t sourceRows) {
  const int32_t live = 2 * radius + 2 + bandRows;
  const int32_t bands = (live + bandRows - 1) / bandRows;
  const int64_t rows = int64_t{bands} * bandRows;
  return rows < sourceRows ? static_cast<int32_t>(rows) : Max(sourceRows, 1);
}

int32_t BandRowsFor(int32_t columns) {
  const int64_t budget = ProcessorCacheBytes() / 2;  // the other half for the ring's older rows and the scratch
  const int64_t rows = budget / (kBandBytesPerSample * Max(columns, 1));
  const int64_t groups = rows / kGroupRows;
  return static_cast<int32_t>(groups < 1 ? kGroupRows : Min(static_cast<int32_t>(groups) * kGroupRows, kMaxBandRows));
}

namespace {

// Each pass's loops are chosen once: the vector divider serves every r·r, and the vector emit every
// gain whose product cannot wrap, which past 600 % only the scalar pass reproduces. Hooks that offer
// their pixel rows get them read and written by the passes themselves where the level has such
// passes; otherwise each source row is filled through fillSourceRow and each destination row goes
// back through takeDestinationRow.
void PlanPasses(const TentBlurJob& job, TentBlurPlan& plan) {
  const LevelPasses& passes = PassesAt(job.level);
  const bool pixelRows = job.hooks != nullptr && job.hooks->pixelRows.data != nullptr;
  plan.level = passes.level;
  if (IsVectorDivisor(plan.radius * plan.radius)) {
    plan.accumulate = pixelRows && passes.accumulateFromPixels != nullptr ? PassChoice::kPixelRows : PassChoice::kLevel;
  }
  if (VectorGainFits(plan.vertical.gain, plan.radius)) {
    plan.gain = pixelRows && passes.gainIntoPixels != nullptr ? PassChoice::kPixelRows : PassChoice::kLevel;
  }
}

// The band, the rings and the stores' and loads' ways around the caches.
void PlanRows(const TentBlurJob& job, TentBlurPlan& plan) {
  const int32_t sourceRows = job.sourceRect.bottom - job.sourceRect.top;
  const int32_t destinationRows = job.destRect.bottom - job.destRect.top;
  const int32_t columns = job.destRect.right - job.destRect.left;
  const bool hooked = job.hooks != nullptr;
  const bool fromPixels = plan.accumulate == PassChoice::kPixelRows;
  plan.interleaved = hooked || MayInterleave(job, sourceRows, destinationRows);
  // A plane whose source must be read whole first is one band; otherwise the band that is asked for
  // or the one the caches suggest.
  plan.bandRows = job.bandRows > 0 ? job.bandRows : BandRowsFor(columns);
  if (!plan.interleaved || plan.bandRows > sourceRows) {
    plan.bandRows = Max(sourceRows, 1);
  }
  // The intermediate plane is a ring with hooks and where the caller asks for one; TentBlurPlane's
  // callers get every row.
  const bool ringed = hooked || job.intermediateRing;
  plan.intermediateRows = ringed ? IntermediateRingRows(plan.radius, plan.bandRows, sourceRows) : kUnwrappedRows;
  // With hooks the source and destination rows are working rows: a band of source rows, read whole
  // before the vertical pass goes on, and the destination rows since the last band, each taken as
  // soon as it is written; at least two of them, as the steady run writes two rows before it hands
  // them on.
  plan.sourceSlots = hooked ? plan.bandRows : kUnwrappedRows;
  plan.destinationSlots = hooked ? Max(Min(Max(plan.bandRows, 2), destinationRows), 1) : kUnwrappedRows;
  // Only a plane written whole before it is read again may bypass the caches.
  plan.streamIntermediate = !plan.interleaved && StreamsStores(int64_t{sourceRows} * columns);
  plan.streamDestination = !hooked && StreamsStores(int64_t{destinationRows} * columns);
  // The frame's pixel rows are the only large source a pass reads: the hooks' rows are a band.
  plan.prefetchSource = fromPixels && PrefetchesSource(int64_t{sourceRows} * RowSpanBytes(job.hooks->pixelRows));
  plan.fillRows = hooked && !fromPixels;
  plan.handBackRows = hooked && plan.gain != PassChoice::kPixelRows;
  // Rows past the last that the vertical plan reads still belong in a whole intermediate plane; a
  // ring's rows are working rows, and the hooks' rows are all filled, as the frame expects.
  plan.finishSource = hooked || !ringed;
}

// The pass that `choice` names at the plan's level.
AccumulatePassFunction* AccumulatePassOf(const TentBlurPlan& plan) {
  const LevelPasses& passes = PassesAt(plan.accumulate == PassChoice::kScalar ? VectorLevel::kScalar : plan.level);
  return plan.accumulate == PassChoice::kPixelRows ? passes.accumulateFromPixels : passes.accumulate;
}

GainPassFunction* GainPassOf(const TentBlurPlan& plan) {
  const LevelPasses& passes = PassesAt(plan.gain == PassChoice::kScalar ? VectorLevel::kScalar : plan.level);
  return plan.gain == PassChoice::kPixelRows ? passes.gainIntoPixels : passes.gain;
}

// A job on plain planes, with the band the caches suggest.
TentBlurJob JobOf(int32_t blur, int32_t intensity, PlaneRef source, PlaneRef intermediate, PlaneRef destination,
                  PlaneRect sourceRect, PlaneRect destRect, uint32_t* scratch, VectorLevel level) {
  TentBlurJob job{};
  job.blur = blur;
  job.intensity = intensity;
  job.source = source;
  job.intermediate = intermediate;
  job.destination = destination;
  job.sourceRect = sourceRect;
  job.destRect = destRect;
  job.scratch = scratch;
  job.level = level;
  job.bandRows = 0;
  job.hooks = nullptr;
  return job;
}

BandFeed FeedOf(const TentBlurJob& job, const TentBlurPlan& plan) {
  BandFeed feed;
  feed.horizontal = &plan.horizontal;
  feed.accumulate = AccumulatePassOf(plan);
  feed.divisor = plan.radius * plan.radius;
  feed.source = plan.accumulate == PassChoice::kPixelRows ? job.hooks->pixelRows
                                                           : RowRing{job.source.data, job.source.stride, plan.sourceSlots};
  feed.intermediate = {job.intermediate.data, job.intermediate.stride & ~1, plan.intermediateRows};  // whole samples
  feed.destination = {job.destination.data, job.destination.stride, plan.destinationSlots};
  feed.sourceRows = job.sourceRect.bottom - job.sourceRect.top;
  feed.bandRows = plan.bandRows;
  feed.streamIntermediate = plan.streamIntermediate;
  feed.prefetchSource = plan.prefetchSource;
  feed.hooks = job.hooks;
  feed.fillRows = plan.fillRows;
  feed.handBackRows = plan.handBackRows;
  return feed;
}

}  // namespace

TentBlurPlan PlanTentBlur(const TentBlurJob& job) {
  TentBlurPlan plan;
  plan.radius = RadiusFromBlur(job.blur);
  BuildSegmentPlan(job.sourceRect.left, job.sourceRect.right, job.destRect.left, job.destRect.right, plan.radius,
                   kFixed16One, plan.horizontal);
  BuildSegmentPlan(job.sourceRect.top, job.sourceRect.bottom, job.destRect.top, job.destRect.bottom, plan.radius,
                   ScaleFromIntensity(job.intensity), plan.vertical);
  PlanPasses(job, plan);
  PlanRows(job, plan);
  return plan;
}

void RunTentBlur(const TentBlurJob& job) {
  const TentBlurPlan plan = PlanTentBlur(job);
  BandFeed feed = FeedOf(job, plan);
  const RowFeed rowFeed{&feed, BandFeed::NeedRows, plan.handBackRows ? BandFeed::RowWritten : nullptr};
  GainPlanes planes{};
  planes.intermediate = feed.intermediate;
  planes.destination = plan.gain == PassChoice::kPixelRows ? job.hooks->pixelRows : feed.destination;
  planes.columns = job.destRect.right - job.destRect.left;
  planes.streamStores = plan.streamDestination;
  planes.feed = &rowFeed;
  if (!plan.interleaved) {
    feed.ProduceUpTo(feed.sourceRows);
  }
  GainPassOf(plan)(plan.vertical, planes, job.scratch);
  if (plan.finishSource) {
    feed.ProduceUpTo(feed.sourceRows);
  }
}

void TentBlurPlaneAtLevel(VectorLevel level, int32_t blur, int32_t intensity, PlaneRef source, PlaneRef intermediate,
                          PlaneRef destination, PlaneRect sourceRect, PlaneRect destRect, uint32_t* scratch) {
  RunTentBlur(JobOf(blur, intensity, source, intermediate, destination, sourceRect, destRect, scratch, level));
}

int32_t TentBlurRingRows(int32_t blur, int32_t destinationColumns, int32_t sourceRows) {
  return IntermediateRingRows(RadiusFromBlur(blur), BandRowsFor(destinationColumns), sourceRows);
}

int32_t RingStripColumns(int32_t radius, int32_t columns, int32_t sourceRows) {
  const int64_t ringRows = IntermediateRingRows(radius, BandRowsFor(columns), sourceRows);
  // Three quarters of the cache, the rest for the band's source rows and the output: measured against
  // half, it takes 3840-sample planes in two strips at r = 25 and three at r = 50 where half took
  // three and four, 3-4 % faster, and leaves 1920-sample planes whole at r = 25.
  const int64_t budget = ProcessorCacheBytes() * 3 / 4;
  const int64_t fitting = budget / (ringRows * int64_t{sizeof(uint16_t)});
  if (fitting >= columns) {
    return columns;
  }
  // Strips of equal width, each a whole number of vector blocks and at least kMinStripColumns wide,
  // where the horizontal pass's lead-in of 2r columns a strip is cheap beside the cache misses saved.
  const int32_t narrowest = static_cast<int32_t>(fitting < kMinStripColumns ? kMinStripColumns : fitting);
  const int32_t strips = (columns + narrowest - 1) / narrowest;
  const int32_t even = (columns + strips - 1) / strips;
  const int32_t rounded = (even + kStripColumnBlock - 1) / kStripColumnBlock * kStripColumnBlock;
  return Min(rounded, columns);
}

void TentBlurPlaneThroughRing(int32_t blur, int32_t intensity, PlaneRef source, PlaneRef intermediate,
                              PlaneRef destination, PlaneRect sourceRect, PlaneRect destRect, uint32_t* scratch) {
  TentBlurJob job =
      JobOf(blur, intensity, source, intermediate, destination, sourceRect, destRect, scratch, BestVectorLevel());
  job.intermediateRing = true;
  const int32_t radius = RadiusFromBlur(blur);
  const int32_t columns = destRect.right - destRect.left;
  const int32_t sourceRows = sourceRect.bottom - sourceRect.top;
  const int32_t destinationRows = destRect.bottom - destRect.top;
  const int32_t stripColumns = RingStripColumns(radius, columns, sourceRows);
  // A strip reads source columns up to 2r left of its own, which an in-place blur's strip before it
  // has overwritten: only planes that share no byte go by strips.
  const ByteSpan sourceSpan = SpanOf(source, sourceRows, sourceRect.right - sourceRect.left);
  const ByteSpan destinationSpan = SpanOf(destination, destinationRows, columns);
  const bool apart = destinationSpan.end <= sourceSpan.first || sourceSpan.end <= destinationSpan.first;
  if (stripColumns >= columns || !apart) {
    RunTentBlur(job);
    return;
  }
  // Each strip is a blur of the source columns its taps reach into a narrower destination rectangle,
  // whose bytes are the whole blur's in those columns: both passes compute a column from the source
  // alone. Its source span starts r + 1 columns before it and ends r − 1 after it, the farthest a
  // segment plan allows, where every tap of the strip's columns lies inside the span. The band is
  // the whole width's, so that every strip's ring has the rows TentBlurRingRows gave the caller,
  // each the first 2·stripColumns bytes of one of the caller's ring rows.
  job.bandRows = BandRowsFor(columns);
  for (int32_t left = destRect.left; left < destRect.right; left += stripColumns) {
    const int32_t right = Min(left + stripColumns, static_cast<int32_t>(destRect.right));
    const int32_t sourceLeft = Max(left - radius - 1, sourceRect.left);
    const int32_t sourceRight = Min(right + radius - 1, sourceRect.right);
    job.sourceRect.left = static_cast<int16_t>(sourceLeft);
    job.sourceRect.right = static_cast<int16_t>(sourceRight);
    job.source.data = static_cast<uint8_t*>(source.data) + (sourceLeft - sourceRect.left);
    job.destRect.left = static_cast<int16_t>(left);
    job.destRect.right = static_cast<int16_t>(right);
    job.destination.data = static_cast<uint8_t*>(destination.data) + (left - destRect.left);
    RunTentBlur(job);
  }
}

void TentBlurPlane(int32_t blur, int32_t intensity, PlaneRef source, PlaneRef intermediate, PlaneRef destination,
                   PlaneRect sourceRect, PlaneRect destRect, uint32_t* scratch) {
  TentBlurPlaneAtLevel(BestVectorLevel(), blur, intensity, source, intermediate, destination, sourceRect, destRect,
                       scratch);
}

}  // namespace lls

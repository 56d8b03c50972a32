// Every pass of a vector level, written once over its lane operations `V` (LanesSse2.h, LanesAvx2.h):
// what a level's file (LevelSse2.cpp, LevelAvx2.cpp) instantiates and hands to the level table.
//
// In an anonymous namespace: each level's file compiles its own copy, so the linker cannot merge an
// inline function built for one instruction set into another's.
//
// The kernels that the passes run for each step, tile or row (RowGroupLanes, GainBlockLanes, the
// transposes, RowGroupWindow::Batch, BlockColumns' steps, ColumnSweep's row cursors) are marked
// always_inline. A level's file holds every pass, and GCC's inliner stops at its growth budget for a
// file before it reaches the later walks, which would leave those kernels as calls inside the hot
// loops; marked, they inline under GCC and clang alike with no budget raised. The lane operations
// are an instruction or two each and inline by their size; the per-line work (a ring fill, a tile
// flushed outside the steady run, a run of the gain pass) stays a call, as the loops want it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blur/AccumulateLanes.h"
#include "blur/AccumulateRowGroups.h"
#include "blur/AlphaRowLanes.h"
#include "blur/GainColumnSweep.h"
#include "blur/GainLanes.h"
#include "blur/VectorLevel.h"

namespace lls {
namespace {

template <class V>
struct VectorPasses {
  static void Accumulate(const SegmentPlan& plan, const AccumulatePlanes& planes, int32_t divisor) {
    AccumulateInRowGroups<RowGroupLanes<V>>(plan, planes, divisor);
  }

  // Planes whose prefetchSource is set go to the walk with each tile's rows fetched ahead.
  static void AccumulateFromPixels(const SegmentPlan& plan, const AccumulatePlanes& planes, int32_t divisor) {
    if (planes.prefetchSource) {
      AccumulateInRowGroups<RowGroupLanes<V>, true, true>(plan, planes, divisor);
    } else {
      AccumulateInRowGroups<RowGroupLanes<V>, true>(plan, planes, divisor);
    }
  }

  static void Gain(const SegmentPlan& plan, const GainPlanes& planes, uint32_t* scratch) {
    GainWith<BlockColumns<GainBlockLanes<V>>>(plan, planes, scratch);
  }

  static void GainIntoPixels(const SegmentPlan& plan, const GainPlanes& planes, uint32_t* scratch) {
    GainWith<BlockColumns<GainBlockLanes<V>, true>>(plan, planes, scratch);
  }

  // The level's row of passes; the table sets its name, its fallback and whether it runs.
  static LevelKernels Kernels() {
    LevelKernels kernels;
    kernels.accumulate = Accumulate;
    kernels.accumulateFromPixels = AccumulateFromPixels;
    kernels.gain = Gain;
    kernels.gainIntoPixels = GainIntoPixels;
    kernels.gatherAlpha = AlphaRowLanes<V>::Gather;
    kernels.scatterAlpha = AlphaRowLanes<V>::Scatter;
    return kernels;
  }
};

}  // namespace
}  // namespace lls

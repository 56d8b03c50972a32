// Runs a pass over one axis's segment plan: the wide variant when the plan is wide, else the
// normal one, with the counts taken from the record in line order, at a vector level (by default
// the best this build and processor offer; every level gives the same samples).
#pragma once

#include <cstdint>

#include "blur/AccumulatePass.h"
#include "blur/GainPass.h"
#include "blur/SegmentPlan.h"

namespace lls {

inline void AccumulateByPlan(const SegmentPlan& plan, const uint8_t* sourceData, uint16_t* intermediateData,
                             int32_t rows, int32_t sourceStride, int32_t intermediateStride, int32_t divisor,
                             VectorLevel level = BestVectorLevel()) {
  const AccumulatePasses passes = AccumulatePassesAtLevel(level);
  if (plan.wide != 0) {
    passes.wide(sourceData, intermediateData, rows, sourceStride, intermediateStride, plan.primeSamples,
                plan.primeCoastSteps, plan.leadEnterCentreSteps, plan.leadCentreSteps, plan.leadCoastSteps,
                plan.enterRun, plan.enterCentreRun, plan.coastRunBefore, plan.middleRun, plan.coastRunAfter,
                plan.centreLeaveRun, plan.leaveRun, divisor);
  } else {
    passes.normal(sourceData, intermediateData, rows, sourceStride, intermediateStride, plan.primeSamples,
                  plan.leadEnterCentreSteps, plan.enterRun, plan.enterCentreRun, plan.middleRun, plan.centreLeaveRun,
                  plan.leaveRun, divisor);
  }
}

// Applies the plan's own gain.
inline void GainByPlan(const SegmentPlan& plan, const uint16_t* intermediateData, uint8_t* destinationData,
                       int32_t columns, int32_t intermediateStride, int32_t destinationStride, uint32_t* scratch,
                       VectorLevel level = BestVectorLevel()) {
  const GainPasses passes = GainPassesAtLevel(level, plan.gain);
  if (plan.wide != 0) {
    passes.wide(intermediateData, destinationData, columns, intermediateStride, destinationStride, plan.primeSamples,
                plan.primeCoastSteps, plan.leadEnterCentreSteps, plan.leadCentreSteps, plan.leadCoastSteps,
                plan.enterRun, plan.enterCentreRun, plan.coastRunBefore, plan.middleRun, plan.coastRunAfter,
                plan.centreLeaveRun, plan.leaveRun, plan.gain, scratch);
  } else {
    passes.normal(intermediateData, destinationData, columns, intermediateStride, destinationStride, plan.primeSamples,
                  plan.leadEnterCentreSteps, plan.enterRun, plan.enterCentreRun, plan.middleRun, plan.centreLeaveRun,
                  plan.leaveRun, plan.gain, scratch);
  }
}

}  // namespace lls

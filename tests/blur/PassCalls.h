// The two passes called on packed test planes at one level, the way the driver calls them: the
// level lowered once for the divisor or the gain, the planes as records, every row there up front.
#pragma once

#include <cstdint>

#include "blur/AccumulatePass.h"
#include "blur/GainPass.h"
#include "blur/PassPlanes.h"
#include "blur/SegmentPlan.h"
#include "blur/VectorDivider.h"
#include "blur/VectorLevel.h"

namespace blurtest {

inline void AccumulateRows(const lls::SegmentPlan& plan, const uint8_t* source, uint16_t* intermediate, int32_t rows,
                           int32_t sourceStride, int32_t intermediateStride, int32_t divisor, lls::VectorLevel level) {
  const lls::AccumulatePlanes planes{source, sourceStride, intermediate, intermediateStride, rows, false, false};
  const lls::VectorLevel chosen = lls::IsVectorDivisor(divisor) ? level : lls::VectorLevel::kScalar;
  lls::PassesAt(chosen).accumulate(plan, planes, divisor);
}

// `radius` is the plan's, for the choice between the vector and the scalar emit.
inline void GainRows(const lls::SegmentPlan& plan, int32_t radius, const uint16_t* intermediate, uint8_t* destination,
                     int32_t columns, int32_t intermediateStride, int32_t destinationStride, uint32_t* scratch,
                     lls::VectorLevel level) {
  const lls::GainPlanes planes{{const_cast<uint16_t*>(intermediate), intermediateStride & ~1, lls::kUnwrappedRows},
                               {destination, destinationStride, lls::kUnwrappedRows},
                               columns,
                               false,
                               nullptr};
  const lls::VectorLevel chosen = lls::VectorGainFits(plan.gain, radius) ? level : lls::VectorLevel::kScalar;
  lls::PassesAt(chosen).gain(plan, planes, scratch);
}

}  // namespace blurtest

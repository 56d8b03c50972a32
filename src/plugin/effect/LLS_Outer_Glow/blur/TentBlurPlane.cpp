// The blur driver: derives the radius, plans the horizontal axis and runs the accumulating pass,
// then plans the vertical axis with the intensity gain and runs the gain pass, both at one vector level.
#include "blur/TentBlurPlane.h"

#include "blur/FixedPoint.h"
#include "blur/PlannedPasses.h"
#include "blur/SegmentPlan.h"
#include "blur/TentParameters.h"
#include "blur/VectorLevel.h"

namespace lls {

void TentBlurPlaneAtLevel(VectorLevel level, int32_t blur, int32_t intensity, PlaneRef source, PlaneRef intermediate,
                          PlaneRef destination, PlaneRect sourceRect, PlaneRect destRect, uint32_t* scratch) {
  const int32_t radius = RadiusFromBlur(blur);
  auto* intermediateData = static_cast<uint16_t*>(intermediate.data);

  // Horizontal: source rows into the 8.8 plane, divided by r·r; this plan's gain goes unused. The
  // whole source is read before the destination is written, so the destination may be the source.
  SegmentPlan plan{};
  BuildSegmentPlan(sourceRect.left, sourceRect.right, destRect.left, destRect.right, radius, kFixed16One, plan);
  AccumulateByPlan(plan, static_cast<const uint8_t*>(source.data), intermediateData, sourceRect.bottom - sourceRect.top,
                   source.stride, intermediate.stride, radius * radius, level);

  // Vertical: the 8.8 plane's columns into the destination, with the intensity gain. Past 600 % the
  // emit product can wrap around, which only the scalar pass reproduces byte for byte.
  BuildSegmentPlan(sourceRect.top, sourceRect.bottom, destRect.top, destRect.bottom, radius,
                   ScaleFromIntensity(intensity), plan);
  const bool intensityInRange = intensity >= 0 && intensity <= kMaxIntensity;
  GainByPlan(plan, intermediateData, static_cast<uint8_t*>(destination.data), destRect.right - destRect.left,
             intermediate.stride, destination.stride, scratch, intensityInRange ? level : VectorLevel::kScalar);
}

void TentBlurPlane(int32_t blur, int32_t intensity, PlaneRef source, PlaneRef intermediate, PlaneRef destination,
                   PlaneRect sourceRect, PlaneRect destRect, uint32_t* scratch) {
  TentBlurPlaneAtLevel(BestVectorLevel(), blur, intensity, source, intermediate, destination, sourceRect, destRect,
                       scratch);
}

}  // namespace lls

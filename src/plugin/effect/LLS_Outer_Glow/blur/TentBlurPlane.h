// The blur engine's entry: a separable two-pass integer tent blur of an 8-bit
// plane with an intensity gain. Knows nothing of the host; cannot fail.
#pragma once

#include <cstdint>

namespace lls {

// One plane handed to the engine: its top-left sample and the bytes from one row to the next.
struct PlaneRef {
  void* data;
  int32_t stride;
};

// Where a plane lies in the engine's coordinates; bottom and right are exclusive.
struct PlaneRect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

// Blurs `source` (8-bit) through `intermediate` (16-bit 8.8, sourceRect height rows of
// destRect width samples) into `destination` (8-bit), which may be `source` itself.
// `blur` is the distance in samples and `intensity` a percentage, both 16.16.
// `scratch` holds two 32-bit words per destination column. Both rectangles must be non-empty.
void TentBlurPlane(int32_t blur, int32_t intensity, PlaneRef source, PlaneRef intermediate,
                   PlaneRef destination, PlaneRect sourceRect, PlaneRect destRect, uint32_t* scratch);

// Rows of the intermediate ring that TentBlurPlaneThroughRing needs for this blur, destination width
// and source height: 2r + 2 rows plus a band or two, never more than the source's rows. Any
// positive blur, width and height give a positive count.
int32_t TentBlurRingRows(int32_t blur, int32_t destinationColumns, int32_t sourceRows);

// TentBlurPlane for a caller that has no use for the 8.8 plane: `intermediate` is a ring of
// TentBlurRingRows(blur, destRect width, sourceRect height) rows of destRect width samples (its
// stride as TentBlurPlane's), whose bytes are left undefined, so that it stays in the caches. The
// destination must share no byte with the source or be the source's own rows (the same start and
// stride), as an in-place blur is.
void TentBlurPlaneThroughRing(int32_t blur, int32_t intensity, PlaneRef source, PlaneRef intermediate,
                              PlaneRef destination, PlaneRect sourceRect, PlaneRect destRect, uint32_t* scratch);

}  // namespace lls

// Placeholder until the engine lands.
#include "blur/TentBlurPlane.h"

namespace lls {
void TentBlurPlane(int32_t, int32_t, PlaneRef, PlaneRef, PlaneRef, PlaneRect, PlaneRect, uint32_t*) {}
}  // namespace lls

// Frame setup: the output size enlarged by the blur, and where the layer lies in it.
#pragma once

#include <cstdint>

#include "host/HostRecords.h"
#include "render/EffectValues.h"

namespace lls {

// Writes output.width, .height, .originX and .originY and nothing else. Cannot fail: returns 0.
int32_t FrameSetup(const velmora::InputRecord& input, velmora::OutputRecord& output,
                   const FrameValues& values);

}  // namespace lls

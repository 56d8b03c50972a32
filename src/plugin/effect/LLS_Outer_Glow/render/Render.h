// Render: clear the output, place the layer, build the glow mask, paint the glow colour.
#pragma once

#include <cstdint>

#include "host/HostRecords.h"
#include "render/EffectValues.h"

namespace lls {

// Returns the first non-zero code of the host calls or of the glow mask builder, else
// iterate's result.
int32_t Render(velmora::InputRecord& input, velmora::OutputRecord& output, const EffectValues& values,
               velmora::PixelBuffer& outputBuffer);

}  // namespace lls

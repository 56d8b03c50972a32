// ParamSetup: declares Color, Blur and Intensity to the host.
#pragma once

#include <cstdint>

#include "host/HostRecords.h"

namespace lls {

// Adds the three parameters in order; the first refusal ends it with the host's code and
// paramCount unchanged. On success sets output.paramCount to 4 and returns 0.
int32_t ParamSetup(const velmora::InputRecord& input, velmora::OutputRecord& output);

}  // namespace lls

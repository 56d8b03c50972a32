// The host's parameter array turned into the values frame setup and render use.
#pragma once

#include "host/HostRecords.h"
#include "render/EffectValues.h"

namespace lls {

// Reads params[0..3] once. Blur and Intensity are clamped into their declared valid
// ranges: a conforming host never sends more, but a damaged project may hold anything.
EffectValues DecodeEffectValues(velmora::ParamRecord* const* params);

// Reads params[0] and params[2] only, Blur clamped as above: at frame setup a host owes the
// module no colour or Intensity record.
FrameValues DecodeFrameValues(velmora::ParamRecord* const* params);

}  // namespace lls

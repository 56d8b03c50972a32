// The effect loaded through the stand-in host, as the tool loads it, and a layer sized
// so that the module's output is exactly a given frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "BenchNames.h"
#include "MiniHost.h"
#include "OpenEffect.h"

namespace bench {

// The module built in this tree, registered and globally set up; `error` says why not.
struct LoadedEffect {
  std::unique_ptr<minihost::OpenedEffect> opened;
  minihost::Host* host = nullptr;  // the opened effect's; null with `error` when it did not open
  std::string error;
};
LoadedEffect LoadEffect();

// A layer whose alpha is the benchmark glow mask, (output − 1 − 2·blur) pixels on each
// side, so that the module's output at render scale 1 is `output`; blur in whole pixels.
minihost::RgbaImage MakeLayer(FrameSize output, int32_t blur);

// The settings for Blur `blur` pixels at Intensity 0.
minihost::EffectSettings BlurSettings(int32_t blur);

}  // namespace bench

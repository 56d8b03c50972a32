// Placeholder until the shell lands.
#include "host/EntryPoints.h"

extern "C" __attribute__((visibility("default"))) int32_t FilterMain(uint32_t, velmora::InputRecord*, velmora::OutputRecord*,
                                                                     velmora::ParamRecord**, velmora::PixelBuffer*, void*) {
  return 0;
}

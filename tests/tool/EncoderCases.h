// Images that reach every path of the strip encoder: one pixel, one strip, a narrow column of several
// strips, the widest rows a layer has, noise that deflate cannot shrink, a smooth glow and an empty one.
#pragma once

#include <string>
#include <vector>

#include "MiniHost.h"

namespace outerglow::testing {

struct EncoderCase {
  std::string name;
  minihost::RgbaImage image;
};

std::vector<EncoderCase> EncoderCases();

}  // namespace outerglow::testing

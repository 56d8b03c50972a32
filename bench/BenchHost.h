// The handful of host services that BuildGlowMask uses, for calling it directly from the benchmarks
// and the instruction counts: handles from a pool that keeps freed blocks (as a host's memory
// manager does, so that a figure is the builder's work and not the kernel's page faults) and texts;
// and the ARGB frame the builder works on.
#pragma once

#include <cstdint>
#include <vector>

#include "BenchNames.h"
#include "host/HostRecords.h"

namespace bench {

// The records BuildGlowMask reads, wired to the pool's handle services.
struct BenchHost {
  velmora::UtilityTable utilities{};
  velmora::InputRecord input{};
  velmora::OutputRecord output{};

  BenchHost();
};

// An ARGB frame whose alpha is the glow mask and whose colour bytes are arbitrary.
std::vector<uint8_t> MakeFrame(FrameSize size);

// The frame's bytes as the host's pixel buffer, packed rows of 4-byte pixels.
velmora::PixelBuffer FrameBuffer(std::vector<uint8_t>& frame, FrameSize size);

}  // namespace bench

// The benchmark binary's parts, each registering its benchmarks with Google Benchmark.
#pragma once

namespace bench {

void RegisterBlurBenchmarks();      // memcpy, TentBlurPlane, the reference, OpenCV
void RegisterGlowMaskBenchmarks();  // BuildGlowMask on a frame, through a small host table
void RegisterRenderBenchmarks();    // a whole Render through the loaded module
void RegisterHostServiceBenchmarks();  // the stand-in host's fill, copy and iterate beside memset and memcpy

// Checks, on small planes, that every competitor computes the tent it claims to and that
// the engine under test agrees with the reference; prints each result to stderr.
bool CheckBaselines();

}  // namespace bench

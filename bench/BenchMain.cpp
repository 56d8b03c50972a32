// The benchmark binary: checks that every baseline computes the tent it stands for,
// then runs Google Benchmark. OpenCV gets one thread, as the module renders one frame
// on one thread and the host parallelises across frames.
#include <benchmark/benchmark.h>

#include <cstdio>

#include <opencv2/core.hpp>

#include "BenchSuites.h"

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!bench::CheckBaselines()) {
    std::fprintf(stderr, "a baseline or the engine does not compute the tent: nothing timed\n");
    return 1;
  }
  bench::RegisterBlurBenchmarks();
  bench::RegisterGlowMaskBenchmarks();
  bench::RegisterRenderBenchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

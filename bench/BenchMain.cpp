// The benchmark binary: checks that every baseline computes the tent it stands for,
// then runs Google Benchmark. OpenCV and the stand-in host's pool get one thread, as the
// module renders one frame on one thread; the tool's stage benchmarks set the pool themselves.
#include <benchmark/benchmark.h>

#include <cstdio>

#include <opencv2/core.hpp>

#include "BenchSuites.h"
#include "WorkerPool.h"

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  minihost::WorkerPool::Shared().SetThreads(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!bench::CheckBaselines()) {
    std::fprintf(stderr, "a baseline or the engine does not compute the tent: nothing timed\n");
    return 1;
  }
  bench::RegisterBlurBenchmarks();
  bench::RegisterGlowMaskBenchmarks();
  bench::RegisterRenderBenchmarks();
  bench::RegisterHostServiceBenchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

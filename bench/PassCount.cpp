// og_pass_count: one engine case run once, for bench/run.sh --count to count under callgrind.
//
//   og_pass_count CASE WIDTHxHEIGHT RADIUS [LEVEL]
//     CASE   BuildGlowMask or TentBlurPlaneThroughRing (both at the best level), or TentBlurPlane
//     LEVEL  TentBlurPlane's row of the engine's level table by name (Avx2, Sse2, Scalar); the best
//            one by default
// It prints the name of the level that ran.
//
// The case runs once to take its memory and touch every page, then once more inside
// og_counted_run, the only function that callgrind collects (--toggle-collect), so that the counts
// are the engine's work on warm buffers and nothing else.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "BenchNames.h"
#include "BenchPlanes.h"
#include "blur/TentBlurPlane.h"
#include "blur/VectorLevel.h"
#include "render/GlowMask.h"

// Not inlined and not mangled, so that callgrind can be told its name.
extern "C" __attribute__((noinline)) void og_counted_run(const std::function<void()>* run) {
  (*run)();
  __asm__ volatile("" ::: "memory");
}

namespace bench {
namespace {

int Usage() {
  std::fprintf(stderr, "usage: og_pass_count BuildGlowMask|TentBlurPlane|TentBlurPlaneThroughRing WIDTHxHEIGHT "
                       "RADIUS [LEVEL]\n");
  return 2;
}

bool LevelNamed(const char* name, lls::VectorLevel& level) {
  for (const lls::LevelPasses& row : lls::VectorLevels()) {
    if (std::strcmp(row.name, name) == 0) {
      level = row.level;
      return true;
    }
  }
  return false;
}

int CountGlowMask(FrameSize size, int32_t radius) {
  BenchHost host;
  const std::vector<uint8_t> pristine = MakeFrame(size);
  std::vector<uint8_t> frame = pristine;
  velmora::PixelBuffer buffer = FrameBuffer(frame, size);
  const std::function<void()> run = [&] {
    if (lls::BuildGlowMask(host.input, host.output, radius * kFixedOne, 0, buffer) != 0) {
      std::fprintf(stderr, "og_pass_count: BuildGlowMask failed\n");
      std::exit(1);
    }
  };
  run();
  std::memcpy(frame.data(), pristine.data(), frame.size());
  og_counted_run(&run);
  return 0;
}

int CountTentBlur(FrameSize size, int32_t radius, lls::VectorLevel level, bool throughRing) {
  const BytePlane& mask = CachedGlowMaskPlane(size.width, size.height);
  std::vector<uint8_t> destination(mask.samples.size(), 1);
  const size_t intermediateRows =
      throughRing ? static_cast<size_t>(lls::TentBlurRingRows(radius * kFixedOne, size.width, size.height))
                  : static_cast<size_t>(size.height);
  std::vector<uint16_t> intermediate(intermediateRows * static_cast<size_t>(size.width), 1);
  std::vector<uint32_t> scratch(2 * static_cast<size_t>(size.width), 1);
  const lls::PlaneRef source{const_cast<uint8_t*>(mask.samples.data()), size.width};
  const lls::PlaneRef intermediatePlane{intermediate.data(), 2 * size.width};
  const lls::PlaneRef destinationPlane{destination.data(), size.width};
  const lls::PlaneRect rect{0, 0, static_cast<int16_t>(size.height), static_cast<int16_t>(size.width)};
  const std::function<void()> run = [&] {
    if (throughRing) {
      lls::TentBlurPlaneThroughRing(radius * kFixedOne, 0, source, intermediatePlane, destinationPlane, rect, rect,
                                    scratch.data());
    } else {
      lls::TentBlurPlaneAtLevel(level, radius * kFixedOne, 0, source, intermediatePlane, destinationPlane, rect,
                                rect, scratch.data());
    }
  };
  run();
  og_counted_run(&run);
  return 0;
}

int Main(int argc, char** argv) {
  if (argc < 4 || argc > 5) return Usage();
  FrameSize size{};
  if (std::sscanf(argv[2], "%dx%d", &size.width, &size.height) != 2 || size.width < 1 || size.height < 1 ||
      size.width > 32767 || size.height > 32767) {
    return Usage();
  }
  const int32_t radius = std::atoi(argv[3]);
  if (radius < 1 || radius > 50) return Usage();
  lls::VectorLevel level = lls::BestVectorLevel();
  if (argc == 5 && !LevelNamed(argv[4], level)) {
    std::fprintf(stderr, "og_pass_count: no level named %s\n", argv[4]);
    return 2;
  }
  const std::string kind = argv[1];
  if (kind != "TentBlurPlane") level = lls::BestVectorLevel();
  std::printf("%s\n", lls::PassesAt(level).name);
  if (kind == "BuildGlowMask") return CountGlowMask(size, radius);
  if (kind == "TentBlurPlane") return CountTentBlur(size, radius, level, false);
  if (kind == "TentBlurPlaneThroughRing") return CountTentBlur(size, radius, level, true);
  return Usage();
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::Main(argc, argv); }

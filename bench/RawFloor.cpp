// og_raw_floor WIDTHxHEIGHT BLUR: the floor of the tool's raw path. Raw RGBA frames come from
// standard input through the tool's own raw source and leave on standard output through its raw
// sink, a frame on each thread of the pool at once, as the tool runs them; the render between
// them is replaced by a copy: each result is the size the render would make (the layer's sides
// + 2·BLUR + 1), cleared, with the layer copied in at its place. bench/tool_scaling.py runs it
// beside the tool, so that a raw-frame figure shows what the pipes and the copies alone allow.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "BlockRecycler.h"
#include "WorkerPool.h"
#include "frames/RawFrames.h"

namespace {

// Admits every frame: the floor holds no budget.
class AdmitAll final : public outerglow::PixelAdmission {
 public:
  bool Admit(uint32_t, uint32_t, uint64_t, std::string*) override { return true; }
};

// The layer cleared around and copied into `result`, `blur` pixels from its top-left corner.
void CopyIntoResult(const minihost::RgbaImage& layer, int32_t blur, minihost::RgbaImage* result) {
  result->width = layer.width + 2 * blur + 1;
  result->height = layer.height + 2 * blur + 1;
  const size_t rowBytes = 4 * static_cast<size_t>(result->width);
  result->pixels = minihost::TakeBytes(rowBytes * static_cast<size_t>(result->height));
  std::memset(result->pixels.data(), 0, result->pixels.size());
  const size_t layerRowBytes = 4 * static_cast<size_t>(layer.width);
  for (int32_t y = 0; y < layer.height; ++y) {
    std::memcpy(result->pixels.data() + rowBytes * static_cast<size_t>(y + blur) + 4 * static_cast<size_t>(blur),
                layer.pixels.data() + layerRowBytes * static_cast<size_t>(y), layerRowBytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int width = 0, height = 0, blur = 0;
  if (argc != 3 || std::sscanf(argv[1], "%dx%d", &width, &height) != 2 || std::sscanf(argv[2], "%d", &blur) != 1 ||
      width <= 0 || height <= 0 || blur < 0) {
    std::fprintf(stderr, "usage: og_raw_floor WIDTHxHEIGHT BLUR < frames > results\n");
    return 2;
  }
  outerglow::RawFrameSource source("-", outerglow::RawSize{width, height}, outerglow::PixelFormat::Rgba);
  outerglow::RawFrameSink sink;
  // Kept from frame to frame, as the tool keeps them under its budget.
  minihost::SetRecycledBytesAccount([](uint64_t) { return true; }, [](uint64_t) {});
  std::atomic<bool> failed{false};
  minihost::WorkerPool& pool = minihost::WorkerPool::Shared();
  pool.ForEach(pool.threads(), [&](size_t) {
    AdmitAll admission;
    for (;;) {
      minihost::RgbaImage layer;
      minihost::RgbaImage result;
      outerglow::SourceFrame frame;
      std::string error;
      const outerglow::FrameRead read = source.Next(&layer, admission, &frame, &error);
      if (read == outerglow::FrameRead::End) return;
      if (read != outerglow::FrameRead::Frame) {
        std::fprintf(stderr, "og_raw_floor: %s: %s\n", frame.name.c_str(), error.c_str());
        failed = true;
        sink.StopFrom(frame.index);
        return;
      }
      CopyIntoResult(layer, blur, &result);
      minihost::KeepBytes(std::move(layer.pixels));
      const outerglow::KeptPngChunks chunks;
      if (!sink.Write(frame.index, {result, chunks, {blur, blur}}, nullptr, &error)) failed = true;
      minihost::KeepBytes(std::move(result.pixels));
    }
  });
  minihost::FreeRecycledBlocks();
  minihost::SetRecycledBytesAccount({}, {});
  return std::fflush(stdout) == 0 && !failed ? 0 : 1;
}

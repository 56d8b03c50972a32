// The glow mask builder. Its working memory is three host handles, taken in a fixed
// order before any pixel is touched and disposed in that order on one path. The frame
// is walked once: the engine asks for each row's alpha just before its horizontal pass
// reads it and hands back each finished row right after its vertical pass writes it, so
// the frame row is still in the cache when its glow alpha goes in; where the vertical pass
// can, it writes the glow alpha into the frame row itself. The mask and the intermediate
// handles serve as rings of working rows.
#include "render/GlowMask.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "blur/TentBlurJob.h"
#include "blur/VectorLevel.h"
#include "text/LocalizedStrings.h"

namespace lls {
namespace {

using velmora::Handle;
using velmora::PixelBuffer;
using velmora::UtilityTable;

// The engine's rectangles hold 16-bit coordinates: no side of its plane may pass 32767.
constexpr int32_t kMaxPlaneSide = std::numeric_limits<decltype(PlaneRect::right)>::max();
// Every full-resolution output frame setup asks for lies inside that; only a render scale's
// capped product lets a larger buffer arrive, and the render refuses it below.
static_assert(int64_t{velmora::kMaxBufferSide} <= kMaxPlaneSide, "the engine must address every capped output");

constexpr size_t kPixelBytes = sizeof(velmora::Pixel);
constexpr size_t kAlphaOffset = offsetof(velmora::Pixel, alpha);
// The engine's alpha copies (blur/AlphaRows.h) take rows of 4-byte pixels that begin with alpha.
static_assert(kPixelBytes == 4 && kAlphaOffset == 0, "the alpha row copies expect ARGB pixels");

// The working buffers in the order they are taken and disposed.
enum WorkingBuffer : size_t { kMaskBuffer, kIntermediateBuffer, kScratchBuffer, kWorkingBufferCount };

struct WorkingBuffers {
  Handle handles[kWorkingBufferCount] = {};  // null where the host gave nothing or nothing was asked
  void* blocks[kWorkingBufferCount] = {};    // each handle locked once; never unlocked
};

// Bytes of each buffer for a W × H output, in 64 bits so that no product can wrap; with both sides
// at most 32767 the largest, 2 × W × H, is still below 2^31.
void WorkingSizesFor(int32_t width, int32_t height, uint64_t (&sizes)[kWorkingBufferCount]) {
  const uint64_t w = static_cast<uint64_t>(width);
  const uint64_t h = static_cast<uint64_t>(height);
  sizes[kMaskBuffer] = w * h;                                     // 8-bit samples, W a row
  sizes[kIntermediateBuffer] = w * h * sizeof(uint16_t);          // 8.8 samples, W a row
  sizes[kScratchBuffer] = std::max(w, h) * 2 * sizeof(uint32_t);  // a slope and a sum per column; W are used
}

// Takes the buffers in order and stops at the first the host cannot give: a null handle, or a
// handle whose lock yields no address (that handle is kept, to be disposed with the others). True
// when all are held.
bool TakeWorkingBuffers(const UtilityTable& host, int32_t width, int32_t height, WorkingBuffers& buffers) {
  uint64_t sizes[kWorkingBufferCount];
  WorkingSizesFor(width, height, sizes);
  for (size_t i = 0; i < kWorkingBufferCount; ++i) {
    buffers.handles[i] = host.newHandle(sizes[i]);
    if (buffers.handles[i] == nullptr) return false;
    buffers.blocks[i] = host.lockHandle(buffers.handles[i]);
    if (buffers.blocks[i] == nullptr) return false;
  }
  return true;
}

// Disposes of exactly the handles that were taken, in the order they were taken.
void DisposeWorkingBuffers(const UtilityTable& host, const WorkingBuffers& buffers) {
  for (Handle handle : buffers.handles) {
    if (handle != nullptr) host.disposeHandle(handle);
  }
}

// The frame's rows for the engine: row y starts at data + y · rowBytes (rowBytes is signed), and
// the alpha copies touch only the first byte of each of its W pixels.
struct FrameRows {
  PixelBuffer* buffer;
  const LevelPasses* passes;  // its alpha copies

  uint8_t* Alpha(int32_t row) const {
    return buffer->data + static_cast<ptrdiff_t>(row) * buffer->rowBytes + kAlphaOffset;
  }

  static void Gather(void* context, int32_t row, uint8_t* samples) {
    const auto& frame = *static_cast<const FrameRows*>(context);
    frame.passes->gatherAlpha(frame.Alpha(row), samples, static_cast<size_t>(frame.buffer->width));
  }

  static void Scatter(void* context, int32_t row, const uint8_t* samples) {
    const auto& frame = *static_cast<const FrameRows*>(context);
    frame.passes->scatterAlpha(samples, frame.Alpha(row), static_cast<size_t>(frame.buffer->width));
  }
};

// The whole W × H plane. Both sides are at most kMaxPlaneSide here, so they fit the 16-bit fields
// unchanged.
PlaneRect WholePlane(int32_t width, int32_t height) {
  PlaneRect whole{};
  whole.top = 0;
  whole.left = 0;
  whole.bottom = static_cast<int16_t>(height);
  whole.right = static_cast<int16_t>(width);
  return whole;
}

void ReportOutOfMemory(const velmora::InputRecord& input, velmora::OutputRecord& output) {
  ReportErrorAsFormat(input, output, LocalizedText(input, StringIndex::OutOfMemory));
}

// Blurs the frame's alpha into its glow alpha, a band of rows at a time.
void BlurAlpha(PixelBuffer& buffer, int32_t blur, int32_t intensity, const WorkingBuffers& buffers) {
  // The vector copies where the processor has them; one choice for every row.
  FrameRows frame{&buffer, &PassesAt(BestVectorLevel())};
  // The frame's rows as alpha-first pixel rows too, for a vertical pass that writes the glow alpha
  // into them itself rather than through Scatter.
  const BlurRowHooks hooks{&frame, FrameRows::Gather, FrameRows::Scatter,
                           RowRing{frame.Alpha(0), buffer.rowBytes, kUnwrappedRows}};

  const int32_t width = buffer.width;
  const int32_t height = buffer.height;
  const PlaneRef maskPlane{buffers.blocks[kMaskBuffer], width};
  const PlaneRef intermediatePlane{buffers.blocks[kIntermediateBuffer],
                                   width * static_cast<int32_t>(sizeof(uint16_t))};
  TentBlurJob job{};
  job.blur = blur;
  job.intensity = intensity;
  job.source = maskPlane;
  job.intermediate = intermediatePlane;
  job.destination = maskPlane;
  job.sourceRect = WholePlane(width, height);
  job.destRect = job.sourceRect;
  job.scratch = static_cast<uint32_t*>(buffers.blocks[kScratchBuffer]);
  job.level = BestVectorLevel();
  job.bandRows = 0;  // as the processor's caches suggest
  job.hooks = &hooks;
  RunTentBlur(job);
}

}  // namespace

int32_t BuildGlowMask(const velmora::InputRecord& input, velmora::OutputRecord& output, int32_t blur,
                      int32_t intensity, PixelBuffer& outputBuffer) {
  // Nothing to blur, and the engine must never be handed an empty rectangle.
  if (outputBuffer.width <= 0 || outputBuffer.height <= 0) return velmora::Success;
  // A plane the engine cannot address fails as memory that cannot be had does, before any is taken.
  if (outputBuffer.width > kMaxPlaneSide || outputBuffer.height > kMaxPlaneSide) {
    ReportOutOfMemory(input, output);
    return velmora::OutOfMemory;
  }

  const UtilityTable& host = *input.utilities;
  WorkingBuffers buffers;
  const bool held = TakeWorkingBuffers(host, outputBuffer.width, outputBuffer.height, buffers);
  if (held) {
    BlurAlpha(outputBuffer, blur, intensity, buffers);
  } else {
    // The buffer is untouched: the alpha is gathered only once all three buffers are held.
    ReportOutOfMemory(input, output);
  }
  DisposeWorkingBuffers(host, buffers);
  return held ? velmora::Success : velmora::OutOfMemory;
}

}  // namespace lls

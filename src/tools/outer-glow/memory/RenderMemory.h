// How much memory one image holds at its peak, from the layer's size and the output size frame
// setup asks for, so that the memory budget can be asked before any of it is taken. This is the
// tool's memory model, stated once:
//
// - Every image reserves its need (below) from the budget before its pixels are decoded and
//   gives it back once its file is written; what it holds meanwhile stays within the need.
// - Before that, reading a file's header holds at most kHeaderReadingBytes, reserved from a part
//   of the budget set aside for it (MemoryBudget.h's HeaderReading) so that headers being read
//   never hold back an image that waits.
// - Freed blocks go back to the system at once (ReturnFreedMemoryPromptly); the one memory kept
//   for reuse is the stand-in host's recycler (its blocks, and the frames' byte vectors that the
//   next frame of their size reads, renders or writes into), paid for from the budget like an
//   image's need and freed before any image would wait.
// - The budget itself defaults to the least of what the system reports available, the cgroup's
//   limit less its usage, and the address space and data limits less what is in use.
//
// So the process holds at most the budget plus its own baseline: code, libraries, the threads'
// stacks and the allocator's own bookkeeping.
#pragma once

#include <cstdint>
#include <vector>

namespace outerglow {

// The most that reading one file's header holds before its image is admitted: libpng's and zlib's
// state and a kept chunk (an iCCP profile, kMostChunkBytes) twice, once as read and once as kept.
inline constexpr uint64_t kHeaderReadingBytes = uint64_t{6} << 20;

// The bytes held at once by the stage that holds the most, with L = 4·w·h the layer, O = 4·W·H
// the output, D the output's image data deflated at worst:
//   decode     L, and what the reading holds ahead (`readAheadBytes`: a pipe's image data, or
//              a file's that the own PNG decoder holds whole)
//   render     the layer and the host's copy of it 2L, the output buffer O, then either the
//              module's working memory (3·W·H + 8·max(W, H), within O for sides of 8 and more) or
//              the RGBA copy of the output O
//   composite  L + O, in place; the layer is freed after it
//   canvas     O and C = 4·cw·ch, the canvas built beside it (`canvasWidth` x `canvasHeight`;
//              0 x 0 when the canvas is the output itself); the output is freed after it
//   encode     the result (C, or O), the deflated strips and the file they pass into, 2D (a freed
//              strip may stay with the allocator until the image ends), and the caller's strip
//              workspace; an encoded file waiting for its turn in the output is within it
// and a fixed part for libpng's and zlib's state, the header's kept chunk, small buffers and the
// rounding of each block to whole pages (kHeaderReadingBytes and 2 MiB).
// The blocks the module's render asks the host for on a W x H output, in the order it asks: its
// 8-bit mask W·H, its 8.8 rows 2·W·H and its column sums 8·max(W, H), the working memory that
// RenderMemoryNeed counts. The host makes them ahead of the render where it can
// (minihost::Host::PrepareRender); a module that asks for others only finds them unprepared.
std::vector<uint64_t> ModuleWorkingBlocks(int32_t outputWidth, int32_t outputHeight);

uint64_t RenderMemoryNeed(int32_t layerWidth, int32_t layerHeight, int32_t outputWidth, int32_t outputHeight,
                          uint64_t readAheadBytes = 0, int32_t canvasWidth = 0, int32_t canvasHeight = 0);

}  // namespace outerglow

// One frame's bytes on standard output in its turn: the writing that the PNG stream and the raw
// frames share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frames/FrameOrder.h"

namespace outerglow {

// Writes `bytes` to standard output in frame `index`'s turn of `order`, and flushes them where
// `flush` asks. True once written, and also when a frame before it stopped the stream (then nothing
// is written); false, with `error` set, when the write fails, which stops the stream from `index` on.
bool WriteStdoutInTurn(FrameOrder& order, size_t index, const std::vector<uint8_t>& bytes, bool flush,
                       std::string* error);
// The same for `count` bytes at `bytes`.
bool WriteStdoutInTurn(FrameOrder& order, size_t index, const uint8_t* bytes, size_t count, bool flush,
                       std::string* error);

}  // namespace outerglow

// The image data of an 8-bit RGBA PNG made on every core: the rows are filtered and cut into
// strips of a fixed number of rows, each strip is deflated on its own thread of the
// WorkerPool, and the strips join into one zlib stream: every strip but the last ends on a
// full flush (a byte boundary, no final block, no dictionary carried over), and the stream's
// Adler-32 is the strips' Adler-32s combined. The strips depend on the image's width alone,
// so the bytes are the same for any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "MiniHost.h"
#include "png/PngIo.h"

namespace outerglow {

class MemoryBudget;

// The most memory one worker takes while it deflates strips of rows `width` pixels wide.
uint64_t StripWorkspaceBytes(int32_t width);
// The most bytes of image data DeflateImageData makes for an image of this size, its pieces together.
uint64_t MostImageDataBytes(int32_t width, int32_t height);

// The zlib stream of `image`'s filtered rows, in pieces that concatenate to the stream: the
// first starts with the zlib header, one piece per strip, the last ends with the Adler-32.
// Fast: zlib level 1, every row filtered Up. Small: level 9, each row with the filter (None,
// Sub, Up, Average, Paeth) whose bytes, read as signed, sum to the least magnitude. Returns
// false with a message when zlib or memory fails. The caller's thread deflates with one
// workspace; idle threads of the pool join it, each only if `budget` (when given) has room for
// its workspace at that moment.
bool DeflateImageData(const minihost::RgbaImage& image, PngCompression compression,
                      std::vector<std::vector<uint8_t>>* pieces, std::string* error, MemoryBudget* budget = nullptr);

}  // namespace outerglow

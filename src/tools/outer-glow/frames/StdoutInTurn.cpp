// Frames written to standard output in input order.
#include "frames/StdoutInTurn.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace outerglow {

bool WriteStdoutInTurn(FrameOrder& order, size_t index, const std::vector<uint8_t>& bytes, bool flush,
                       std::string* error) {
  return WriteStdoutInTurn(order, index, bytes.data(), bytes.size(), flush, error);
}

bool WriteStdoutInTurn(FrameOrder& order, size_t index, const uint8_t* bytes, size_t count, bool flush,
                       std::string* error) {
  if (!order.WaitTurn(index)) return true;  // a frame before it failed: the stream ends there
  const bool written = std::fwrite(bytes, 1, count, stdout) == count && (!flush || std::fflush(stdout) == 0);
  if (!written) {
    *error = "cannot write: " + std::generic_category().message(errno);
    order.StopFrom(index);
    return false;
  }
  order.Written(index);
  return true;
}

}  // namespace outerglow

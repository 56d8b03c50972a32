// The tool run through the shell, and PNG streams taken apart.
#include "PipelineRun.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "TestPng.h"

namespace outerglow::testing {

namespace fs = std::filesystem;

namespace {

// PNG integers are stored most significant byte first. Each byte is widened to uint32_t before its
// shift, since a byte of 0x80 or more shifted by 24 as an int would reach the sign bit.
uint32_t BigEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]};
}

}  // namespace

// Between single quotes the shell takes every character as it stands except the quote itself, so a
// quote closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An
// empty text still gives a word, ''.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

PipelineRun RunShell(const std::string& command, const fs::path& scratch, const fs::path& stdinFile) {
  const fs::path out = scratch / "pipeline.stdout";
  const fs::path err = scratch / "pipeline.stderr";
  // The parentheses make the redirections hold for the whole command: in a bare pipeline the input
  // would go to the last program alone. They also keep a ulimit inside the subshell.
  const std::string line = "( " + command + " ) <" +
                           ShellQuote(stdinFile.empty() ? std::string("/dev/null") : stdinFile.string()) + " >" +
                           ShellQuote(out.string()) + " 2>" + ShellQuote(err.string());
  const int status = std::system(line.c_str());
  PipelineRun run;
  // A shell ended by a signal, or one that could not be started, gives -1, which no exit status
  // can equal.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadBytes(out);
  const std::vector<uint8_t> errBytes = ReadBytes(err);
  run.err.assign(errBytes.begin(), errBytes.end());
  fs::remove(out);
  fs::remove(err);
  return run;
}

PipelineRun RunOuterGlow(const std::vector<std::string>& args, const fs::path& scratch, const fs::path& stdinFile) {
  std::string command = ShellQuote(OG_TOOL_BINARY);
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  return RunShell(command, scratch, stdinFile);
}

std::vector<std::vector<uint8_t>> SplitPngStream(const std::vector<uint8_t>& stream, std::vector<uint8_t>* rest) {
  std::vector<std::vector<uint8_t>> images;
  size_t start = 0;
  size_t at = 8;  // past a signature
  // A chunk is at least 12 bytes: length, type and CRC, four each. The length counts the data
  // alone, so the step to the next chunk is 12 + length.
  while (at + 12 <= stream.size()) {
    const uint32_t length = BigEndian32(stream.data() + at);
    const bool end = std::memcmp(stream.data() + at + 4, "IEND", 4) == 0;
    at += 12 + size_t{length};
    if (end) {
      images.emplace_back(stream.begin() + static_cast<ptrdiff_t>(start),
                          stream.begin() + static_cast<ptrdiff_t>(std::min(at, stream.size())));
      start = at;
      at = start + 8;
    }
  }
  // Without an IEND `start` is still 0 and the whole stream is the rest. The clamp covers an IEND
  // whose stated length runs past the end.
  rest->assign(stream.begin() + static_cast<ptrdiff_t>(std::min(start, stream.size())), stream.end());
  return images;
}

minihost::RgbaImage DecodeForTest(const std::vector<uint8_t>& png, PngReadNotes* notes) {
  minihost::RgbaImage image;
  std::string error;
  EXPECT_TRUE(DecodePng(png.data(), png.size(), &image, &error, nullptr, notes)) << error;
  return image;
}

bool ReadOffset(const std::vector<uint8_t>& png, int32_t* x, int32_t* y) {
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = BigEndian32(png.data() + at);
    // 17 bytes are the length and type (8) and the data (9): x, y and the unit byte.
    if (std::memcmp(png.data() + at + 4, "oFFs", 4) == 0 && length == 9 && at + 17 <= png.size()) {
      *x = static_cast<int32_t>(BigEndian32(png.data() + at + 8));
      *y = static_cast<int32_t>(BigEndian32(png.data() + at + 12));
      return png[at + 16] == 0;  // 0: pixel units
    }
    at += 12 + size_t{length};
  }
  return false;
}

minihost::RgbaImage MovingLayer(int32_t width, int32_t height, int frame) {
  minihost::RgbaImage layer = PatternLayer(width, height, 7);
  // A square that walks right and down, so that every frame's alpha (and glow) differs.
  const int32_t side = std::max(2, std::min(width, height) / 3);
  // The remainder keeps the square inside the layer: at 41 x 23 the side is 7, and frame 5 starts
  // at 15 % 34 = 15 and 10 % 16 = 10 with alpha 210.
  const int32_t left = (3 * frame) % std::max(1, width - side);
  const int32_t top = (2 * frame) % std::max(1, height - side);
  for (int32_t y = top; y < top + side; ++y) {
    for (int32_t x = left; x < left + side; ++x) {
      layer.pixels[4 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) + 3] =
          static_cast<uint8_t>(255 - 9 * frame);
    }
  }
  return layer;
}

std::vector<std::string> JobCounts() {
  // hardware_concurrency() may return 0 when the count is unknown; the floor of 2 keeps the second
  // run a parallel one.
  return {"1", std::to_string(std::max(2u, std::thread::hardware_concurrency()))};
}

}  // namespace outerglow::testing

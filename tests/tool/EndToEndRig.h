// What the end-to-end suites share: the outer-glow binary run through a POSIX shell as a user runs
// it, the stand-in host driving the module in-process for the pictures to compare with, and the
// small files and limits the suites build their cases from.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "glow/Composite.h"
#include "budget/MemoryBudget.h"
#include "MiniHost.h"
#include "OpenEffect.h"
#include "png/PngIo.h"
#include "memory/RenderMemory.h"
#include "TestPng.h"

namespace outerglow::endtoend {

namespace fs = std::filesystem;
using testing::PatternLayer;
using testing::SavePng;
using testing::ScratchFolder;

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline std::string Slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs `program` (the tool by default) through the shell with `args`; `shellPrefix` runs first in
// the same shell (limits, traps), `stdinFile` feeds standard input and `stdoutRedirect` (such as
// ">/dev/full" or ">&-") replaces the capture of standard output.
inline ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& scratch,
               const std::string& shellPrefix = "", const fs::path& stdinFile = {},
               const std::string& stdoutRedirect = "") {
  const fs::path out = scratch / "run.stdout";
  const fs::path err = scratch / "run.stderr";
  std::string command = shellPrefix + Quote(program);
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " <" + Quote(stdinFile.empty() ? std::string("/dev/null") : stdinFile.string());
  command += (stdoutRedirect.empty() ? " >" + Quote(out.string()) : " " + stdoutRedirect) + " 2>" + Quote(err.string());
  const int status = std::system(command.c_str());
  ToolRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = Slurp(out);
  run.err = Slurp(err);
  std::error_code ignored;
  fs::remove(out, ignored);
  fs::remove(err, ignored);
  return run;
}

inline ToolRun RunTool(const std::vector<std::string>& args, const fs::path& scratch, const std::string& shellPrefix = "",
            const fs::path& stdinFile = {}, const std::string& stdoutRedirect = "") {
  return RunProgram(OG_TOOL_BINARY, args, scratch, shellPrefix, stdinFile, stdoutRedirect);
}

inline minihost::RgbaImage Load(const fs::path& path) {
  minihost::RgbaImage image;
  std::string error;
  EXPECT_TRUE(ReadPng(path.string(), &image, &error)) << path << ": " << error;
  return image;
}

inline void ExpectSameImage(const minihost::RgbaImage& actual, const minihost::RgbaImage& expected, const std::string& what) {
  EXPECT_EQ(actual.width, expected.width) << what;
  EXPECT_EQ(actual.height, expected.height) << what;
  EXPECT_TRUE(actual.pixels == expected.pixels) << what << ": pixels differ";
}

// The stand-in host driving the module in this process, set up once for the whole suite.
class EndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    effect_ = minihost::OpenEffect(OG_MODULE_FILE, &error).release();
    ASSERT_NE(effect_, nullptr) << error;
    host_ = effect_->host.get();
  }
  static void TearDownTestSuite() {
    delete effect_;
    effect_ = nullptr;
    host_ = nullptr;
  }

  static minihost::RgbaImage HostGlow(const minihost::RgbaImage& layer, const minihost::EffectSettings& settings,
                                      int32_t* originX = nullptr, int32_t* originY = nullptr) {
    minihost::RenderOutcome outcome = host_->Render(layer, settings);
    EXPECT_EQ(outcome.code, 0) << outcome.message;
    if (originX) *originX = outcome.originX;
    if (originY) *originY = outcome.originY;
    return outcome.glow;
  }

  inline static minihost::OpenedEffect* effect_ = nullptr;
  inline static minihost::Host* host_ = nullptr;
};

// 1.5 GB of address space for the shell's commands: enough for the tool, its module and two
// threads' arenas, far below what an unbounded read or decode takes. Nothing under a sanitizer.
inline std::string AddressSpaceLimit() { return OG_ADDRESS_SPACE_LIMITS ? "ulimit -v 1500000; " : ""; }

// Files no encoder writes, made chunk by chunk: a header and deflated rows of zeros.
inline std::vector<uint8_t> ZeroImagePng(uint32_t width, uint32_t height, int bitDepth, int colourType, size_t rowBytes,
                                  size_t rowsDeflated) {
  std::vector<uint8_t> png = testing::PngSignature();
  testing::AppendChunk(png, "IHDR", testing::IhdrData(width, height, bitDepth, colourType, false));
  testing::AppendChunk(png, "IDAT", testing::Deflate(std::vector<uint8_t>((1 + rowBytes) * rowsDeflated, 0)));
  testing::AppendChunk(png, "IEND", {});
  return png;
}

// The output's width and height from its IHDR, without decoding its pixels.
inline std::pair<uint32_t, uint32_t> StatedSize(const fs::path& png) {
  const std::string bytes = Slurp(png);
  if (bytes.size() < 24) return {0, 0};
  const auto at = [&bytes](size_t i) {
    return uint32_t{static_cast<uint8_t>(bytes[i])} << 24 | uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 16 |
           uint32_t{static_cast<uint8_t>(bytes[i + 2])} << 8 | uint32_t{static_cast<uint8_t>(bytes[i + 3])};
  };
  return {at(16), at(20)};
}

}  // namespace outerglow::endtoend

// Test helpers for the tool in pipelines: the binary run through the shell with its standard
// input, output and error as files, and PNG streams cut into their images.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "MiniHost.h"
#include "png/PngIo.h"

namespace outerglow::testing {

struct PipelineRun {
  int exitCode = -1;
  std::vector<uint8_t> out;
  std::string err;
};

// A word quoted for the POSIX shell.
std::string ShellQuote(const std::string& text);

// `command` (already quoted) through /bin/sh in `scratch`, standard input from `stdinFile` (or
// /dev/null), standard output and error captured.
PipelineRun RunShell(const std::string& command, const std::filesystem::path& scratch,
                     const std::filesystem::path& stdinFile = {});

// The tool with these arguments, as RunShell runs it.
PipelineRun RunOuterGlow(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                         const std::filesystem::path& stdinFile = {});

// PNG files back to back cut after each IEND chunk; what follows the last IEND is `rest`.
std::vector<std::vector<uint8_t>> SplitPngStream(const std::vector<uint8_t>& stream, std::vector<uint8_t>* rest);

// A PNG's pixels and notes as the tool reads them (fails the calling test on error).
minihost::RgbaImage DecodeForTest(const std::vector<uint8_t>& png, PngReadNotes* notes = nullptr);

// The oFFs chunk's x and y (pixel units) of a PNG; false when it has none.
bool ReadOffset(const std::vector<uint8_t>& png, int32_t* x, int32_t* y);

// Frames of layers with moving alpha, reproducible: frame i of `count`.
minihost::RgbaImage MovingLayer(int32_t width, int32_t height, int frame);

// One job, and as many as the machine has cores (the tool's default), whose results must agree.
std::vector<std::string> JobCounts();

}  // namespace outerglow::testing

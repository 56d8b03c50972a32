// The outer-glow command line: its options as typed values (the render's own as the library's
// settings, glow/Settings.h), and the parsing of the numbers only the tool takes (sizes, byte
// counts). The options themselves, their names and their help are rows of OptionTable.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WorkerPool.h"
#include "glow/Settings.h"
#include "glow/ValueText.h"
#include "host/HostRecords.h"

namespace outerglow {

// --jobs counts threads; more than this is a typing error, not a machine.
inline constexpr unsigned kMostJobs = minihost::kMostThreads;

// The image converter that a pipe hands another format to: ImageMagick's command, which on
// Windows is magick (convert there is the system's file-system command).
#if defined(_WIN32)
inline constexpr char kConverterCommand[] = "magick";
#else
inline constexpr char kConverterCommand[] = "convert";
#endif

// What the render scale's refusals call it, as it is typed.
inline constexpr char kRenderScaleOption[] = "--render-scale";

enum class Action { Render, Describe, About, Help, Version, PrintGeometry, ListColours };

// What a run's frames come in as and go out as, besides PNG files.
// Raw frames' byte order: rgba, bgra, or argb, the host's own.
using PixelFormat = minihost::PixelOrder;

struct RawSize {
  int32_t width = 0;
  int32_t height = 0;
};

struct Options {
  Action action = Action::Render;
  std::vector<std::string> inputs;
  std::string filesFrom;  // --files-from: a file ("-": standard input) of more input names
  bool nullNames = false; // --null: its names end with a NUL byte, not a newline
  std::string output;     // -o, one input ("-" is standard output)
  std::string outputDir;  // -d, any number of inputs
  glow::Settings settings;  // the effect's parameters, scale and quality, and what is done with the glow
  unsigned jobs = 0;      // 0: one per core
  uint64_t maxMemory = 0; // --max-memory in bytes; 0: what the system reports available
  std::string modulePath; // empty: the module built or installed with the tool
  bool quiet = false;
  bool smallFiles = false;  // --small: spend more time for smaller PNG files
  // Pipelines: raw frames, the canvas, and what the run tells about itself.
  std::optional<RawSize> raw;               // --raw WxH: the input is raw frames of this size
  PixelFormat pixelFormat = PixelFormat::Rgba;
  std::optional<RawSize> printGeometry;     // --print-geometry WxH: print the geometry, render nothing
  bool progress = false;                    // --progress: progress lines even where stderr is no terminal
  bool verbose = false;                     // -v: one line per image
};

// Parses the arguments after the program name as GNU tools do: options and operands in any
// order, "--name=value" or "--name value", any unique prefix of a long name, short options
// clustered ("-qo out.png") and with their value attached ("-j4"), "--" ending the options and
// "-" an operand. On a usage error returns false with the message.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error);

// What a render needs of the whole line: inputs (unless --files-from will give them), exactly one
// of -o and -d fitting them, and inputs and outputs that a pipeline can take. ParseOptions checks
// it; the run checks it again once the names of --files-from have joined the inputs.
bool CheckRenderLine(const Options& options, std::string* error);

// What --help says of the effect's parameters: the records the loaded module declared, whose
// ranges and defaults it shows, or why no module loaded.
struct HelpModule {
  const std::vector<velmora::ParamRecord>* declared = nullptr;
  std::string whyNotLoaded;  // with no records: the reason, or empty when none was asked for
};

// The --help text, generated from the option table, within 80 columns.
std::string UsageText(const HelpModule& module = {});

// "SIZE" as --max-memory takes it: a whole number of bytes, or followed by K, M, G or T (powers of
// 1024, either case, an optional "B" or "iB" after). False for zero, other text or past 2^64 - 1.
bool ParseByteSize(std::string_view text, uint64_t* bytes);

// "WxH" with whole sides from `smallest` to `largest`.
bool ParseFrameSize(std::string_view text, int32_t smallest, int32_t largest, RawSize* size);

// True when `path` ends in the extension of an image format other than PNG, any case; the
// format's name is put in `format`.
bool NamesAnotherImageFormat(std::string_view path, std::string* format);

}  // namespace outerglow

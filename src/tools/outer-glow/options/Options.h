// The outer-glow command line: its options as typed values, and the parsing of numbers
// (decimal to 16.16, sizes, render scales) that the tool hands to the effect. The options
// themselves, their names and their help are rows of OptionTable.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options/ColourText.h"
#include "options/ParameterOptions.h"
#include "host/HostRecords.h"

namespace outerglow {

enum ExitCode : int { kExitSuccess = 0, kExitFailure = 1, kExitUsage = 2 };

// --jobs counts threads; more than this is a typing error, not a machine.
inline constexpr unsigned kMostJobs = 1024;

enum class Action { Render, Describe, About, Help, Version, PrintGeometry };

// An effect parameter as the command line gives it; its range is checked once the module has
// declared it.
struct ParameterSetting {
  const ParameterOption* option = nullptr;  // its row of kParameterOptions
  std::string text;                         // as typed
  int32_t fixed = 0;         // Decimal: 16.16; a number past 16.16 stands at its nearer end
  velmora::Pixel colour{};   // Colour: opaque
};

struct RenderScale {
  int32_t xNum = 1;
  uint32_t xDen = 1;
  int32_t yNum = 1;
  uint32_t yDen = 1;
};

// What a run's frames come in as and go out as, besides PNG files.
enum class PixelFormat { Rgba, Argb };  // raw frames' byte order; argb is the host's own
enum class CanvasMode { Effect, Layer, Even };

struct RawSize {
  int32_t width = 0;
  int32_t height = 0;
};

struct Options {
  Action action = Action::Render;
  std::vector<std::string> inputs;
  std::string output;     // -o, one input ("-" is standard output)
  std::string outputDir;  // -d, any number of inputs
  std::vector<ParameterSetting> parameters;  // those given, in table order; unset: the module's default
  RenderScale scale;
  int32_t quality = 1;
  bool composite = false;
  std::optional<velmora::Pixel> background;
  unsigned jobs = 0;      // 0: one per core
  uint64_t maxMemory = 0; // --max-memory in bytes; 0: what the system reports available
  std::string modulePath; // empty: the module built or installed with the tool
  bool quiet = false;
  bool smallFiles = false;  // --small: spend more time for smaller PNG files
  // Pipelines: raw frames, the canvas, and what the run tells about itself.
  std::optional<RawSize> raw;               // --raw WxH: the input is raw frames of this size
  PixelFormat pixelFormat = PixelFormat::Rgba;
  CanvasMode canvas = CanvasMode::Effect;
  std::optional<RawSize> printGeometry;     // --print-geometry WxH: print the geometry, render nothing
  bool progress = false;                    // --progress: progress lines even where stderr is no terminal
  bool verbose = false;                     // -v: one line per image

  // The setting of the parameter option named `option` (without "--"), or null if not given.
  const ParameterSetting* parameter(std::string_view option) const;
};

// Parses the arguments after the program name as GNU tools do: options and operands in any
// order, "--name=value" or "--name value", any unique prefix of a long name, short options
// clustered ("-qo out.png") and with their value attached ("-j4"), "--" ending the options and
// "-" an operand. On a usage error returns false with the message.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error);

// The --help text, generated from the option table, within 80 columns.
std::string UsageText();

// A whole number of decimal digits, at most `limit`. False for other text, the value untouched.
bool ParseWholeNumber(std::string_view text, uint64_t limit, uint64_t* value);

// Decimal text ("12", "-0.5", "+3.", ".25") to signed 16.16 fixed point, rounded to nearest with
// halves away from zero, exactly for any number of digits. False for other text or a magnitude
// that 16.16 cannot hold.
bool DecimalToFixedRoundHalfAway(std::string_view text, int32_t* fixed);

// True for text that DecimalToFixedRoundHalfAway reads as a number, whether or not 16.16 holds it.
bool IsDecimalNumber(std::string_view text);

// "SIZE" as --max-memory takes it: a whole number of bytes, or followed by K, M, G or T (powers of
// 1024, either case, an optional "B" or "iB" after). False for zero, other text or past 2^64 - 1.
bool ParseByteSize(std::string_view text, uint64_t* bytes);

// A 16.16 value as decimal text with `places` digits after the point, rounded half away from zero.
std::string FixedToDecimal(int32_t fixed, int places);

// "WxH" with whole sides from `smallest` to `largest`.
bool ParseFrameSize(std::string_view text, int32_t smallest, int32_t largest, RawSize* size);

// True when `path` ends in the extension of an image format other than PNG, any case; the
// format's name is put in `format`.
bool NamesAnotherImageFormat(std::string_view path, std::string* format);

// "N/D" for both axes or "NX/DX,NY/DY"; every part a whole number, 1 <= N <= D.
bool ParseRenderScale(std::string_view text, RenderScale* scale);

}  // namespace outerglow

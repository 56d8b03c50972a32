// Parsing of the outer-glow command line and of the numbers it carries.
#include "Options.h"

#include <limits>

namespace outerglow {
namespace {

// One unit in 16.16 fixed point.
constexpr int64_t kFixedOne = velmora::kFixedOne;
// 10^17 = 2^17 * 5^17, so a 17-digit fraction F scaled to 16.16 is F * 2^16 / 10^17 = F / (2 * 5^17).
// Every half-way point k + 1/2 of 16.16 is a multiple of 5^17 in units of 10^-17, so the first 17
// fraction digits decide the rounding exactly and later digits can be dropped.
constexpr int kExactFractionDigits = 17;
constexpr uint64_t kFractionPerFixedUnit = 2 * 762939453125ULL;  // 2 * 5^17, in units of 10^-17

// Accepts plain decimal digits only: a sign, a space or an empty text is refused, while leading
// zeros pass. The limit is inclusive and *value is written only on success.
bool ParseWhole(std::string_view text, uint64_t limit, uint64_t* value) {
  if (text.empty()) return false;
  uint64_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<uint64_t>(c - '0');
    if (result > limit) return false;
  }
  *value = result;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads N/D with 1 <= N <= D. A zero denominator needs no test of its own, since a numerator of at
// least 1 is already larger than it. A second slash, as in 1/2/3, ends up in the denominator's
// text and is refused there as a non-digit.
bool ParseFraction(std::string_view text, int32_t* numerator, uint32_t* denominator) {
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  uint64_t num = 0;
  uint64_t den = 0;
  if (!ParseWhole(text.substr(0, slash), std::numeric_limits<int32_t>::max(), &num)) return false;
  if (!ParseWhole(text.substr(slash + 1), std::numeric_limits<uint32_t>::max(), &den)) return false;
  // A host only ever renders at full resolution or below it.
  if (num == 0 || num > den) return false;
  *numerator = static_cast<int32_t>(num);
  *denominator = static_cast<uint32_t>(den);
  return true;
}

// Nothing ties this text to ParseOptions or to the defaults, so a change to an option's name, form
// or default has to be made here as well.
const char kUsage[] =
    "Usage: outer-glow [OPTIONS] INPUT.png -o OUTPUT.png\n"
    "       outer-glow [OPTIONS] INPUT.png... -d OUTDIR     each result to OUTDIR/<input file name>\n"
    "\n"
    "Renders the Lithara Outer Glow effect of a PNG layer through the effect module, as the\n"
    "Velmora host does. The result is the glow alone, in the glow colour with the glow's alpha,\n"
    "enlarged to the size the effect asks for; --composite puts the layer back over it.\n"
    "\n"
    "  --blur PX            Blur, decimal pixels of the full-resolution layer (default: the module's, see --describe)\n"
    "  --intensity PCT      Intensity, decimal percent (default: the module's, see --describe)\n"
    "  --color RRGGBB       glow colour, hex, optional leading '#' (default: the module's, see --describe)\n"
    "  --render-scale S     render scale: N/D for both axes, or NX/DX,NY/DY (default 1/1)\n"
    "  --quality best|draft the host's render quality: 1 or 0 (default best)\n"
    "  --composite          put the layer over its glow, as the host shows it (straight-alpha \"over\")\n"
    "  --background RRGGBB  flatten the result onto an opaque colour\n"
    "  --jobs N             threads: images rendered at once, and the rows inside each (default: the cores)\n"
    "  --max-memory SIZE    memory the renders may hold at once, e.g. 512M or 4G (default: what the\n"
    "                       system reports available); a larger image fails, the others wait their turn\n"
    "  --module PATH        the effect module to load (default: the one built or installed with the tool)\n"
    "  --small              compress the PNG files harder: smaller files, slower writing\n"
    "                       (by default they are written with fast settings)\n"
    "  --describe           print what the module registers and declares, then exit\n"
    "  --about              print the module's about text, then exit\n"
    "  -q, --quiet          no progress output\n"
    "  --help, --version\n"
    "\n"
    "INPUT may be '-' for standard input and OUTPUT '-' for standard output. Decimal values\n"
    "are rounded to the effect's 16.16 fixed point; values outside the ranges that the module\n"
    "declares (see --describe) are refused. Inputs larger than 30000 pixels on a side are refused.\n"
    "\n"
    "Exit status: 0 on success, 1 if an input could not be read or rendered or an output could\n"
    "not be written (the other inputs of a batch are still rendered), 2 for a usage error.\n"
    "\n"
    "Examples:\n"
    "  outer-glow logo.png -o glow.png\n"
    "  outer-glow --blur 12 --intensity 150 --color ff8800 --composite logo.png -o logo-glow.png\n"
    "  outer-glow --composite --background 101820 icons/*.png -d out/\n"
    "  cat logo.png | outer-glow --blur 3 - -o - > glow.png\n";

}  // namespace

std::string UsageText() { return kUsage; }

// Takes an optional sign, digits and an optional point with digits on at least one side: "5." and
// ".5" pass, "." and "1e3" do not. Integer arithmetic throughout keeps binary floating point from
// disturbing the rounding. For example, "1.5" gives 98304. *fixed is written only on success.
bool DecimalToFixedRoundHalfAway(std::string_view text, int32_t* fixed) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Whole part, held only while it can still fit: 16.16 holds magnitudes below 32768.
  constexpr uint64_t kWholeLimit = 1 << 15;
  uint64_t whole = 0;
  bool anyDigit = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    whole = whole * 10 + static_cast<uint64_t>(text[i] - '0');
    // 32768 itself is let through here because -32768 is valid; the check on the full magnitude
    // below refuses it for positive values. Stopping this early also keeps a long run of digits
    // from overflowing the sum.
    if (whole > kWholeLimit) return false;
    anyDigit = true;
  }
  uint64_t fraction = 0;  // the first kExactFractionDigits digits, in units of 10^-17
  if (i < text.size() && text[i] == '.') {
    ++i;
    int digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
      // Digits past the seventeenth are still walked, so that a stray character after them is
      // noticed, but they add nothing to the fraction.
      if (digits < kExactFractionDigits) fraction = fraction * 10 + static_cast<uint64_t>(text[i] - '0');
      anyDigit = true;
    }
    // Pads a short fraction to 17 digits so that it is in units of 10^-17 whatever its length:
    // ".5" becomes 5 followed by 16 zeros.
    for (; digits < kExactFractionDigits; ++digits) fraction *= 10;
  }
  if (!anyDigit || i != text.size()) return false;
  // For 0.5 this is 5 * 10^16 / 1525878906250 = 32768 with no remainder. For 0.00001 the quotient
  // is 0 and the remainder 10^12; twice that exceeds the divisor, so the result is 1.
  uint64_t fractionUnits = fraction / kFractionPerFixedUnit;
  const uint64_t remainder = fraction % kFractionPerFixedUnit;
  // Half or more of a unit rounds up in magnitude: half away from zero for either sign.
  if (2 * remainder >= kFractionPerFixedUnit) ++fractionUnits;
  // Rounding can bring fractionUnits to a full 65536, and the addition then carries into the whole
  // part: 0.999999 becomes exactly 65536, which is 1.0.
  const uint64_t magnitude = whole * static_cast<uint64_t>(kFixedOne) + fractionUnits;
  // INT32_MIN is the one magnitude that only a negative value reaches.
  const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  // Checked after rounding, because rounding alone can cross the edge: 32767.999999 rounds to 2^31
  // and is refused, while -32767.999999 becomes INT32_MIN and passes.
  if (magnitude > limit) return false;
  // Negated in 64 bits, since a magnitude of 2^31 does not fit in int32_t before the sign is
  // applied.
  const int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  *fixed = static_cast<int32_t>(value);
  return true;
}

// Accepts the same grammar as DecimalToFixedRoundHalfAway but ignores the size. ParseOptions uses
// it to tell a number out of range from text that is no number, so the two grammars must change
// together.
bool IsDecimalNumber(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool anyDigit = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) anyDigit = true;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) anyDigit = true;
  }
  return anyDigit && i == text.size();
}

// Reads a whole number with an optional unit in powers of 1024, in either case and with B or iB
// after it. "512M", "512mb" and "512MiB" all give 512 << 20 = 536870912.
bool ParseByteSize(std::string_view text, uint64_t* bytes) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  uint64_t value = 0;
  if (!ParseWhole(text.substr(0, digits), std::numeric_limits<uint64_t>::max() / 10, &value)) return false;
  std::string_view suffix = text.substr(digits);
  int shift = 0;
  if (!suffix.empty()) {
    static const char kUnits[] = "KMGT";
    const char unit = static_cast<char>(suffix[0] >= 'a' ? suffix[0] - ('a' - 'A') : suffix[0]);
    for (int u = 0; u < 4; ++u) {
      if (kUnits[u] == unit) shift = 10 * (u + 1);
    }
    // A shift still at 0 means that the first character after the digits is no unit. This also
    // refuses "512B": a B is accepted only after K, M, G or T.
    if (shift == 0) return false;
    suffix.remove_prefix(1);
    if (suffix != "" && suffix != "B" && suffix != "b" && suffix != "iB" && suffix != "ib") return false;
  }
  // Zero is refused, and so is a value whose shift would push bits off the top: with T, a shift of
  // 40, the largest value let through is 16777215.
  if (value == 0 || value > (std::numeric_limits<uint64_t>::max() >> shift)) return false;
  *bytes = value << shift;
  return true;
}

std::string FixedToDecimal(int32_t fixed, int places) {
  if (places < 0) places = 0;
  if (places > 9) places = 9;  // |2^31| * 10^9 still fits in 63 bits
  int64_t power = 1;
  for (int p = 0; p < places; ++p) power *= 10;
  // Widened before negating, because -INT32_MIN does not fit in int32_t.
  const int64_t magnitude = fixed < 0 ? -int64_t{fixed} : int64_t{fixed};
  // |fixed| * 10^places / 2^16, halves away from zero.
  const int64_t scaled = (magnitude * power + kFixedOne / 2) / kFixedOne;
  // The sign is dropped when the value rounds to zero, so that -1 (about -0.000015) with two
  // places prints as 0.00 and not -0.00.
  std::string text = fixed < 0 && scaled != 0 ? "-" : "";
  text += std::to_string(scaled / power);
  if (places > 0) {
    // The remainder loses its leading zeros as a number, so they are put back: 4096 with four
    // places gives scaled = 625, and "625" is padded to print 0.0625.
    std::string digits = std::to_string(scaled % power);
    text += "." + std::string(static_cast<size_t>(places) - digits.size(), '0') + digits;
  }
  return text;
}

// Exactly six digits are needed after at most one '#'; three-digit short forms are refused.
// "ff8800" gives red 255, green 136 and blue 0, with alpha at 255.
bool ParseHexColour(std::string_view text, velmora::Pixel* colour) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return false;
  uint8_t channel[3];
  for (size_t c = 0; c < 3; ++c) {
    const int high = HexDigit(text[2 * c]);
    const int low = HexDigit(text[2 * c + 1]);
    // HexDigit gives -1 for a non-digit, which must be caught before the two halves are combined,
    // or the cast would turn it into some ordinary byte.
    if (high < 0 || low < 0) return false;
    channel[c] = static_cast<uint8_t>(high * 16 + low);
  }
  *colour = velmora::Pixel{255, channel[0], channel[1], channel[2]};
  return true;
}

// A single fraction serves both axes; with a comma each axis has its own. A second comma falls
// into the y part and fails there. The result is built aside, so *scale is unchanged on failure.
bool ParseRenderScale(std::string_view text, RenderScale* scale) {
  RenderScale parsed;
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) {
    if (!ParseFraction(text, &parsed.xNum, &parsed.xDen)) return false;
    parsed.yNum = parsed.xNum;
    parsed.yDen = parsed.xDen;
  } else if (!ParseFraction(text.substr(0, comma), &parsed.xNum, &parsed.xDen) ||
             !ParseFraction(text.substr(comma + 1), &parsed.yNum, &parsed.yDen)) {
    return false;
  }
  *scale = parsed;
  return true;
}

// Everything is gathered in a local Options and moved out only at the end, so on failure *options
// is unchanged and *error says why. A repeated value option overrides the earlier one, while
// inputs add up. Rules between options are checked after the loop, so their order on the command
// line does not matter.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error) {
  Options parsed;
  bool helpAsked = false;
  bool versionAsked = false;
  bool describeAsked = false;
  bool aboutAsked = false;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is an input and not an option, and so is an empty argument; testing for empty
    // first keeps arg[0] meaningful. After "--" even names that start with a dash are inputs.
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      parsed.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" and "--name value" are the same.
    std::string name = arg;
    std::optional<std::string> inlineValue;
    const size_t equals = arg.find('=');
    // Only names with two dashes are split, so "-o=x" stays whole and is reported as unknown. The
    // split is at the first '=', so the value may itself contain one.
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      inlineValue = arg.substr(equals + 1);
    }
    // Without an inline value this consumes the next argument by advancing the loop's own index.
    // That argument is taken even if it starts with a dash, which is what lets "-o -" and "--blur
    // -3" reach their own checks.
    const auto takeValue = [&](std::string* value) {
      if (inlineValue) {
        *value = *inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) {
        *error = name + " needs a value";
        return false;
      }
      *value = args[++i];
      return true;
    };
    // Keeps "--quiet=no" from being read as plain --quiet with its value dropped.
    const auto noValue = [&] {
      if (!inlineValue) return true;
      *error = name + " takes no value";
      return false;
    };
    std::string value;
    if (name == "--help" || name == "-h") {
      if (!noValue()) return false;
      helpAsked = true;
    } else if (name == "--version") {
      if (!noValue()) return false;
      versionAsked = true;
    } else if (name == "--describe") {
      if (!noValue()) return false;
      describeAsked = true;
    } else if (name == "--about") {
      if (!noValue()) return false;
      aboutAsked = true;
    } else if (name == "-q" || name == "--quiet") {
      if (!noValue()) return false;
      parsed.quiet = true;
    } else if (name == "--composite") {
      if (!noValue()) return false;
      parsed.composite = true;
    } else if (name == "--small") {
      if (!noValue()) return false;
      parsed.smallFiles = true;
    } else if (name == "-o") {
      if (!takeValue(&parsed.output)) return false;
      // An empty string stands for "not given" in the checks after the loop, so an explicitly
      // empty name has to be refused here.
      if (parsed.output.empty()) {
        *error = "-o needs a file name";
        return false;
      }
    } else if (name == "-d") {
      if (!takeValue(&parsed.outputDir)) return false;
      if (parsed.outputDir.empty()) {
        *error = "-d needs a folder name";
        return false;
      }
      if (parsed.outputDir == "-") {
        *error = "-d takes a folder, and '-' is standard output, which holds one file; use -o - for one input";
        return false;
      }
    } else if (name == "--blur" || name == "--intensity") {
      if (!takeValue(&value)) return false;
      FixedOption option{value, 0};
      if (!DecimalToFixedRoundHalfAway(value, &option.fixed)) {
        if (!IsDecimalNumber(value)) {
          *error = name + " takes a decimal number, not '" + value + "'";
          return false;
        }
        // A number past what 16.16 holds is past every range a module declares: it stands at the
        // nearer end of 16.16 so that the range check names the range, as for any other number.
        option.fixed = value[0] == '-' ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
      }
      (name == "--blur" ? parsed.blur : parsed.intensity) = option;
    } else if (name == "--color" || name == "--background") {
      if (!takeValue(&value)) return false;
      velmora::Pixel colour{};
      if (!ParseHexColour(value, &colour)) {
        *error = name + " takes a colour as six hex digits RRGGBB, not '" + value + "'";
        return false;
      }
      (name == "--color" ? parsed.colour : parsed.background) = colour;
    } else if (name == "--render-scale") {
      if (!takeValue(&value)) return false;
      if (!ParseRenderScale(value, &parsed.scale)) {
        *error = "--render-scale takes N/D or NX/DX,NY/DY with whole numbers 1 <= N <= D, not '" + value + "'";
        return false;
      }
    } else if (name == "--quality") {
      if (!takeValue(&value)) return false;
      if (value == "best") {
        parsed.quality = 1;
      } else if (value == "draft") {
        parsed.quality = 0;
      } else {
        *error = "--quality takes best or draft, not '" + value + "'";
        return false;
      }
    } else if (name == "--jobs" || name == "-j") {
      if (!takeValue(&value)) return false;
      uint64_t jobs = 0;
      constexpr uint64_t kMostJobs = 1024;
      // ParseWhole enforces only the upper bound, so zero is tested apart. The bound of 1024 also
      // makes the cast to unsigned lossless.
      if (!ParseWhole(value, kMostJobs, &jobs) || jobs == 0) {
        *error = "--jobs takes a whole number from 1 to 1024, not '" + value + "'";
        return false;
      }
      parsed.jobs = static_cast<unsigned>(jobs);
    } else if (name == "--max-memory") {
      if (!takeValue(&value)) return false;
      if (!ParseByteSize(value, &parsed.maxMemory)) {
        *error = "--max-memory takes a size in bytes, or with K, M, G or T as in 512M or 4G, not '" + value + "'";
        return false;
      }
    } else if (name == "--module") {
      if (!takeValue(&parsed.modulePath)) return false;
    } else {
      *error = "unknown option " + name;
      return false;
    }
  }

  // The precedence is fixed, whatever the order of the arguments: help, version, describe, about.
  // A bad option returns from the loop before this point, so it is an error even next to --help.
  if (helpAsked) {
    parsed.action = Action::Help;
  } else if (versionAsked) {
    parsed.action = Action::Version;
  } else if (describeAsked) {
    parsed.action = Action::Describe;
  } else if (aboutAsked) {
    parsed.action = Action::About;
  }
  // Inputs and destinations matter only for rendering; the other actions pass without them.
  if (parsed.action == Action::Render) {
    if (parsed.inputs.empty()) {
      *error = "no input file";
      return false;
    }
    // Equal means both are missing or both are given, and each is an error; the message then tells
    // the two cases apart.
    if (parsed.output.empty() == parsed.outputDir.empty()) {
      *error = parsed.output.empty() ? "say where the result goes: -o OUTPUT.png or -d OUTDIR"
                                     : "-o and -d cannot be used together";
      return false;
    }
    if (!parsed.output.empty() && parsed.inputs.size() > 1) {
      *error = "several inputs need -d OUTDIR, not -o";
      return false;
    }
    if (!parsed.outputDir.empty()) {
      // Under -d each result takes its input's file name, which standard input does not have. One
      // such input refuses the whole run before anything is rendered.
      for (const std::string& input : parsed.inputs) {
        if (input == "-") {
          *error = "standard input '-' has no file name to write under -d; use -o";
          return false;
        }
      }
    }
  }
  *options = std::move(parsed);
  return true;
}

}  // namespace outerglow

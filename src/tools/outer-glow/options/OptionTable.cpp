// The rows of the option table, what each does to Options, and --help laid out from them.
#include "options/OptionTable.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

#include "glow/ColourText.h"
#include "MiniHost.h"
#include "png/PngIo.h"

namespace outerglow {
namespace {

// Which of several printing actions wins, whatever their order: help, then version, describe, about.
int Priority(Action action) {
  // About, PrintGeometry and ListColours share rank 1, and the callers replace an action only by a
  // strictly higher one, so among these three the first on the command line stays: "--about
  // --list-colors" keeps About.
  switch (action) {
    case Action::Render: return 0;
    case Action::About: return 1;
    case Action::Describe: return 2;
    case Action::Version: return 3;
    case Action::Help: return 4;
    case Action::PrintGeometry: return 1;
    case Action::ListColours: return 1;
  }
  // Reached only by a value that is no enumerator; without it such a call would run off the end of
  // a function that must return an int.
  return 0;
}

// The action is a template argument because ApplyOption is a plain function pointer and cannot
// carry captured state; each action asked for in the table is its own instantiation.
template <Action kAction>
bool AskAction(const OptionSpec&, const std::string&, const std::string&, Options* options, std::string*) {
  // The strict comparison makes the result independent of order for different ranks: --help and
  // --version together give Help (4 over 3) either way round. Repeating an option changes nothing.
  if (Priority(kAction) > Priority(options->action)) options->action = kAction;
  return true;
}

// The member pointer chooses the flag at compile time, so one body serves each plain switch that
// is a direct member of Options. It only ever sets true, so a repeated switch is harmless.
template <bool Options::*kFlag>
bool SetFlag(const OptionSpec&, const std::string&, const std::string&, Options* options, std::string*) {
  options->*kFlag = true;
  return true;
}

// `value` into `field`, refused when empty: the option `name` needs `what`.
bool SetName(const std::string& name, const std::string& value, const char* what, std::string* field,
             std::string* error) {
  // Catches a value that is given but empty, as in "--output=". The field keeps what an earlier
  // occurrence put there.
  if (value.empty()) {
    *error = name + " needs " + what;
    return false;
  }
  *field = value;
  return true;
}

// A "-" is stored like any other name here; its meaning as standard output is not resolved at this
// point.
bool SetOutput(const OptionSpec&, const std::string& name, const std::string& value, Options* options,
               std::string* error) {
  return SetName(name, value, "a file name", &options->output, error);
}

bool SetOutputDir(const OptionSpec&, const std::string& name, const std::string& value, Options* options,
                  std::string* error) {
  // Tested before SetName, which takes any text that is not empty and would store "-" as a
  // folder's name.
  if (value == "-") {
    *error = name + " takes a folder, and '-' is standard output, which holds one file; use -o - for one input";
    return false;
  }
  return SetName(name, value, "a folder name", &options->outputDir, error);
}

// Unlike SetOutputDir, this lets "-" through, since a list of names can come from standard input.
bool SetFilesFrom(const OptionSpec&, const std::string& name, const std::string& value, Options* options,
                  std::string* error) {
  return SetName(name, value, "a file name ('-' for standard input)", &options->filesFrom, error);
}

// Depends on its row: spec.parameter is dereferenced without a test, so a row that names
// SetParameter must carry a parameter. BuildTable's loop over kParameterNames makes exactly such
// rows; the rows written out by hand pass null and use other functions.
bool SetParameter(const OptionSpec& spec, const std::string& name, const std::string& value, Options* options,
                  std::string* error) {
  // Read into a local first, so a refused value returns before the settings are touched.
  glow::ParameterValue read;
  if (!glow::ReadParameter(*spec.parameter, name, value, &read, error)) return false;
  // The last of several occurrences counts.
  options->settings.Give(std::move(read));
  return true;
}

bool SetBackground(const OptionSpec&, const std::string& name, const std::string& value, Options* options,
                   std::string* error) {
  // The colour goes through a local for the same reason as in SetParameter: a text that cannot be
  // read leaves an earlier background in place.
  velmora::Pixel colour{};
  if (!glow::ReadColour(name, value, &colour, error)) return false;
  options->settings.background = colour;
  return true;
}

bool SetRenderScale(const OptionSpec&, const std::string& name, const std::string& value, Options* options,
                    std::string* error) {
  return glow::ReadRenderScale(name, value, &options->settings.scale, error);
}

bool SetQuality(const OptionSpec&, const std::string& name, const std::string& value, Options* options,
                std::string* error) {
  return glow::ReadQuality(name, value, &options->settings.quality, error);
}

bool SetJobs(const OptionSpec&, const std::string& name, const std::string& value, Options* options,
             std::string* error) {
  uint64_t jobs = 0;
  // The parser is given only an upper limit, so zero needs its own test here; both refusals share
  // the message below.
  if (glow::ParseWholeNumber(value, kMostJobs, &jobs) && jobs != 0) {
    options->jobs = static_cast<unsigned>(jobs);
    return true;
  }
  *error = name + " takes a whole number from 1 to " + std::to_string(kMostJobs) + ", not '" + value + "'";
  return false;
}

bool SetMaxMemory(const OptionSpec&, const std::string& name, const std::string& value, Options* options,
                  std::string* error) {
  // ParseByteSize writes its result only on success, so a refused size leaves maxMemory as it was.
  if (ParseByteSize(value, &options->maxMemory)) return true;
  *error = name + " takes a size in bytes, or with K, M, G or T as in 512M or 4G, not '" + value + "'";
  return false;
}

// Has no failing case: the path is stored as given, and whether it can be loaded is not tested
// here.
bool SetModule(const OptionSpec&, const std::string&, const std::string& value, Options* options, std::string*) {
  options->modulePath = value;
  return true;
}

// ---- Pipelines: raw frames, the canvas, the geometry ----
template <std::optional<RawSize> Options::*kSize, int32_t kSmallest>
bool SetFrameSize(const OptionSpec&, const std::string& name, const std::string& value, Options* options,
                  std::string* error) {
  RawSize size;
  // kSmallest is the only difference in what the two uses accept: --raw needs sides of at least 1,
  // while --print-geometry also takes 0. The message is built from the same two limits, so it
  // stays true if either changes.
  if (!ParseFrameSize(value, kSmallest, kMaxLayerSide, &size)) {
    *error = name + " takes WxH with whole sides from " + std::to_string(kSmallest) + " to " +
             std::to_string(kMaxLayerSide) + ", not '" + value + "'";
    return false;
  }
  // Assigning engages the optional, which is what tells a size that was given from one that was
  // not, even when that size is 0x0.
  options->*kSize = size;
  return true;
}

bool SetPrintGeometry(const OptionSpec& spec, const std::string& name, const std::string& value, Options* options,
                      std::string* error) {
  // A geometry may be asked for an empty layer, as a host may render one.
  if (!SetFrameSize<&Options::printGeometry, 0>(spec, name, value, options, error)) return false;
  // The size is already stored by now, even if another action wins: after --help the action stays
  // Help, and after --about it stays About, since equal ranks do not replace each other.
  if (Priority(Action::PrintGeometry) > Priority(options->action)) options->action = Action::PrintGeometry;
  return true;
}

bool SetPixelFormat(const OptionSpec&, const std::string& name, const std::string& value, Options* options,
                    std::string* error) {
  return glow::ReadPixelOrder(name, value, &options->pixelFormat, error);
}

bool SetCanvas(const OptionSpec&, const std::string& name, const std::string& value, Options* options,
               std::string* error) {
  return glow::ReadCanvas(name, value, &options->settings.canvas, error);
}

// SetFlag cannot serve here: its member pointer reaches direct members of Options, and composite
// lies inside settings.
bool SetComposite(const OptionSpec&, const std::string&, const std::string&, Options* options, std::string*) {
  options->settings.composite = true;
  return true;
}

// Builds the rows in the order --help prints them: the files, then one row for each effect
// parameter, then the rest. A new row goes where its help should appear, and its function must
// match whether the row has a value placeholder.
std::vector<OptionSpec> BuildTable() {
  std::vector<OptionSpec> table = {
      {'o', "output", nullptr, "FILE", "write the result to FILE; '-' is standard output", SetOutput, nullptr},
      {'d', "output-dir", nullptr, "DIR",
       "write each result to DIR/<input file name>, making DIR if it is missing", SetOutputDir, nullptr},
      {0, "files-from", nullptr, "FILE",
       "read more input names from FILE ('-' is standard input), one a line, each name as it is written",
       SetFilesFrom, nullptr},
      {0, "null", nullptr, nullptr, "the names of --files-from end with a NUL byte, not a newline (find -print0)",
       SetFlag<&Options::nullNames>, nullptr},
  };
  // The range and default are the loaded module's, added where --help is laid out.
  for (const glow::ParameterNames& parameter : glow::kParameterNames) {
    std::string help = std::string(parameter.help);
    // The accepted ways of writing a colour come from the library, so the help and the reader of
    // colours share one source.
    if (parameter.kind == glow::ParameterKind::Colour) help += " as " + std::string(glow::ColourForms());
    // The row keeps the address of the library's entry, so the loop variable must stay a
    // reference: with a copy, the pointer would dangle as soon as the iteration ended.
    table.push_back({0, parameter.option, parameter.optionAlias, parameter.valueName, help, SetParameter, &parameter});
  }
  // A separate list, because the parameter rows, whose number comes from the library, have to
  // stand between the two written-out groups.
  const std::vector<OptionSpec> rest = {
      {0, "render-scale", nullptr, "S", "render scale: N/D for both axes, or NX/DX,NY/DY (default 1/1)",
       SetRenderScale, nullptr},
      {0, "quality", nullptr, "best|draft", "the render quality the host hands the module (default best); it changes only the progress the module reports", SetQuality, nullptr},
      {0, "composite", nullptr, nullptr, "put the layer over its glow, as the host shows it (straight-alpha \"over\")",
       SetComposite, nullptr},
      {0, "background", nullptr, "COLOR", "flatten the result onto an opaque colour, written as for --color",
       SetBackground, nullptr},
      {'j', "jobs", nullptr, "N",
       "threads: images rendered at once, and the rows inside each, 1 to " + std::to_string(kMostJobs) +
           " (default: the usable CPUs)",
       SetJobs, nullptr},
      {0, "max-memory", nullptr, "SIZE",
       "memory the renders may hold at once, e.g. 512M or 4G (default: what the system reports available); a "
       "larger image fails, the others wait their turn",
       SetMaxMemory, nullptr},
      {0, "module", nullptr, "PATH", "the effect module to load (default: the one built or installed with the tool)",
       SetModule, nullptr},
      {0, "small", nullptr, nullptr,
       "compress the PNG files harder: smaller files, slower writing (by default they are written with fast "
       "settings)",
       SetFlag<&Options::smallFiles>, nullptr},
      {0, "describe", nullptr, nullptr, "print what the module registers and declares, then exit",
       AskAction<Action::Describe>, nullptr},
      {0, "about", nullptr, nullptr, "print the module's about text, then exit", AskAction<Action::About>, nullptr},
      {0, "list-colors", "list-colours", nullptr,
       "print the colour names that --color and --background take, one a line, then exit",
       AskAction<Action::ListColours>, nullptr},
      {'q', "quiet", nullptr, nullptr, "no progress output, no notes", SetFlag<&Options::quiet>, nullptr},
      {0, "progress", nullptr, nullptr, "progress even where standard error is no terminal: a plain line a second",
       SetFlag<&Options::progress>, nullptr},
      {'v', "verbose", nullptr, nullptr, "a line per image: input, output, sizes, the layer's place, time",
       SetFlag<&Options::verbose>, nullptr},
      {0, "canvas", nullptr, "effect|layer|even",
       "the result's size: effect, the size the effect asks for (default); layer, cropped to the layer, its "
       "pixels in place; even, padded to even sides with transparent pixels (for yuv420p encoders)",
       SetCanvas, nullptr},
      {0, "raw", nullptr, "WxH",
       "input and output are raw frames of W x H 8-bit straight-alpha pixels back to back (ffmpeg's -f "
       "rawvideo); the output frames have the result's size and go to -o -",
       SetFrameSize<&Options::raw, 1>, nullptr},
      {0, "pixel-format", nullptr, "rgba|bgra|argb", "the raw frames' byte order (default rgba)", SetPixelFormat, nullptr},
      {0, "print-geometry", nullptr, "WxH",
       "print OUTWxOUTH+X+Y for a W x H layer and the settings given, X+Y the layer's top-left in the output, "
       "then exit",
       SetPrintGeometry, nullptr},
      {'h', "help", nullptr, nullptr, "print this help, then exit", AskAction<Action::Help>, nullptr},
      {0, "version", nullptr, nullptr, "print the version, then exit", AskAction<Action::Version>, nullptr},
  };
  table.insert(table.end(), rest.begin(), rest.end());
  return table;
}

// Option help gets what is left beside the option column, 80 - 28 = 52 columns; the paragraphs use
// the full width.
constexpr size_t kHelpWidth = 80;
// Where an option's help text starts; a longer option column puts its help on the next line.
constexpr size_t kHelpColumn = 28;

// `text` cut at spaces into lines of at most `width` columns (a longer word stands alone).
std::vector<std::string> WrapWords(const std::string& text, size_t width) {
  // Greedy filling: "ab cd efg" at width 5 gives "ab cd" (2 + 1 + 2 fits exactly) and "efg". Empty
  // text gives no lines at all. Widths are counted in bytes, so a character of several bytes
  // counts as several columns.
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t space = text.find(' ', at);
    const std::string word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
    // Moves past the space just found, or to the end after the last word, so each pass advances
    // and the loop ends.
    at = space == std::string::npos ? text.size() : space + 1;
    // The 1 is the space that would join the word to the line. Without the test for an empty line,
    // a word longer than the width would first push out a blank line.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  // The loop stores a line only when the next word does not fit, so the last one is still pending
  // here.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// "  -o, --output=FILE" or "      --blur=PX", as GNU tools and help2man write them.
std::string OptionColumn(const OptionSpec& spec) {
  // The six spaces are as wide as "  -o, ", so the long names line up whether or not there is a
  // short one.
  std::string column = spec.shortName != 0 ? std::string("  -") + spec.shortName + ", " : std::string(6, ' ');
  column += std::string("--") + spec.longName;
  if (spec.alias != nullptr) column += std::string(", --") + spec.alias;
  // The placeholder is written once, after the alias, and stands for both names.
  if (spec.valueName != nullptr) column += std::string("=") + spec.valueName;
  return column;
}

// Where a parameter's values lie, as the module declares them: " 0.0 to 50.0 (default 5.0)", or
// for a colour " (default FFFFFF)"; without the module's records, where to find them.
std::string DeclaredValues(const glow::ParameterNames& names, const HelpModule& module) {
  // DeclaredIndex counts from 1 and 0 means that there is no such record, so a missing module and
  // a module that does not declare this parameter take the same path below.
  const int32_t index = module.declared != nullptr ? minihost::DeclaredIndex(*module.declared, names.declaredName) : 0;
  const bool colour = names.kind == glow::ParameterKind::Colour;
  if (index == 0) {
    const std::string what = colour ? "default" : "range and default";
    return module.whyNotLoaded.empty() ? " (" + what + ": the module's; see --describe)"
                                       : " (" + what + ": the module's, which did not load)";
  }
  // Turns the index counted from 1 into a vector position; the return above has already ruled out
  // 0, which would wrap round to a huge one.
  const velmora::ParamRecord& param = (*module.declared)[static_cast<size_t>(index) - 1];
  // The type in the module's own record, not names.kind, decides which member of u is read,
  // because that is the member the record describes.
  if (param.type == velmora::kParamColour) {
    const velmora::Pixel& p = param.u.colour.defaultColour;
    // Six digits and the closing NUL take 7 of the 8 bytes: red 255, green 136, blue 0 gives
    // "FF8800". The alpha is left out.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", p.red, p.green, p.blue);
    return std::string(" (default ") + hex + ")";
  }
  // Each number is written with the record's own precision. The text begins with a comma because
  // it continues the help sentence, as in ", 0.0 to 50.0 (default 5.0)".
  const velmora::FixedSliderValue& slider = param.u.slider;
  return ", " + glow::FixedToDecimal(slider.validMin, slider.precision) + " to " +
         glow::FixedToDecimal(slider.validMax, slider.precision) + " (default " +
         glow::FixedToDecimal(slider.defaultValue, slider.precision) + ")";
}

// Ends each line with a newline but adds no blank line after the last, so callers put the gaps
// between paragraphs themselves.
std::string Paragraph(const std::string& text) {
  std::string out;
  for (const std::string& line : WrapWords(text, kHelpWidth)) out += line + "\n";
  return out;
}

}  // namespace

// Built on the first call and kept until the program ends, so references to its rows stay valid.
// Initialization of a local static is thread-safe.
const std::vector<OptionSpec>& OptionTable() {
  static const std::vector<OptionSpec> kTable = BuildTable();
  return kTable;
}

// Works without a loaded module: the options are still listed in full, and only the parameters'
// ranges and defaults give way to a hint.
std::string UsageText(const HelpModule& module) {
  std::string text =
      "Usage: outer-glow [OPTION]... INPUT.png -o OUTPUT.png\n"
      "  or:  outer-glow [OPTION]... INPUT.png... -d OUTDIR\n"
      "  or:  outer-glow [OPTION]... - -o -|-d OUTDIR\n"
      "  or:  outer-glow [OPTION]... --raw WxH - -o -\n\n";
  text += Paragraph(
      "Render the Lithara Outer Glow effect of PNG layers through the effect module, as the Velmora host does. "
      "The result is the glow alone, in the glow colour with the glow's alpha, enlarged to the size the effect "
      "asks for; --composite puts the layer back over it.");
  text += "\nOptions:\n";
  for (const OptionSpec& spec : OptionTable()) {
    std::string column = OptionColumn(spec);
    // The declared values are joined on at each call rather than stored in the row, since the
    // table is built once and knows no module.
    const std::string help = spec.parameter != nullptr ? spec.help + DeclaredValues(*spec.parameter, module) : spec.help;
    const std::vector<std::string> lines = WrapWords(help, kHelpWidth - kHelpColumn);
    // At least two spaces must separate names and help. "  -o, --output=FILE" has 19 characters
    // and shares its line; "      --list-colors, --list-colours" has 35 and gets a line of its
    // own, after which the emptied column indents the help.
    if (column.size() + 2 > kHelpColumn) {
      text += column + "\n";
      column.clear();
    }
    for (const std::string& line : lines) {
      // Pads to 28 characters and never cuts, as a longer column was written out above. Clearing
      // it after each line leaves the names on the first line only. A row needs some help text, or
      // a short column would not be printed at all.
      column.resize(kHelpColumn, ' ');
      text += column + line + "\n";
      column.clear();
    }
  }
  text += "\n";
  // Both conditions matter: with no records and no reason there is no failure to report, and the
  // rows themselves point to --describe.
  if (module.declared == nullptr && !module.whyNotLoaded.empty()) {
    text += Paragraph("The effect module did not load, so its parameters' ranges and defaults are not shown: " +
                      module.whyNotLoaded);
    text += "\n";
  }
  text += Paragraph(
      "Long options may be shortened to any unique prefix, and short options grouped (-qo OUT.png) or given "
      "their value directly (-j4). INPUT may be '-' for standard input and OUTPUT '-' for standard output; '--' "
      "ends the options. Decimal values are rounded to the effect's 16.16 fixed point; values outside the ranges "
      "that the module declares (see --describe) are refused. Inputs larger than " +
      std::to_string(velmora::kMaxBufferSide) + " pixels on a side are refused.");
  text += "\n";
  text += Paragraph(
      "One input (standard input, a pipe, a FIFO or a file) may hold several PNGs back to back: each is "
      "rendered, in order. -o - writes the results back to back; -d OUTDIR writes OUTDIR/frame-000001.png and on "
      "(<name>-000001.png for a FIFO or file <name>); -o FILE holds one image, and a second is an error once "
      "the first is written. Each PNG holds an oFFs chunk (the result's place relative to the layer) and the "
      "input's sRGB, gAMA, cHRM, iCCP and pHYs chunks. The tool writes PNG only: for another format, "
      "outer-glow IN.png -o - | " + std::string(kConverterCommand) + " - OUT.jpg");
  text += "\nExit status:\n";
  text += Paragraph(
      "0 on success, 1 if an input could not be read or rendered or an output could not be written (the other "
      "inputs of a batch are still rendered), 2 for a usage error.");
  // Appended as laid out, not through Paragraph: WrapWords splits at spaces only, so it would take
  // the newlines for parts of words and lose the indentation.
  text +=
      "\nExamples:\n"
      "  outer-glow logo.png -o glow.png\n"
      "  outer-glow --blur 12 --intensity 150 --color '#f80' --composite a.png -o b.png\n"
      "  outer-glow --composite --background navy icons/*.png -d out/\n"
      "  cat logo.png | outer-glow --blur 3 - -o - > glow.png\n";
  // The reference that goes with every package: the manual page on Linux, the docs folder of the
  // Windows zip (docs/tool.md as text) beside outer-glow.exe.
#if defined(_WIN32)
  text += "\nThe tool's full reference: docs\\tool.txt beside outer-glow.exe.\n";
#else
  text += "\nThe tool's full reference: man outer-glow\n";
#endif
  return text;
}

}  // namespace outerglow

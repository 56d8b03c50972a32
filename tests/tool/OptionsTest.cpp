// The command line: the options read into values, as GNU tools read theirs, and the usage errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "options/Options.h"

namespace outerglow {
namespace {

// The value the line gave the parameter of the tool's option `option`, or null.
const glow::ParameterValue* Param(const Options& o, std::string_view option) {
  // The lookup goes through the tool's own table of names, so an option the table lacks gives null
  // just as one absent from the line does. Callers assert on the pointer before they read through
  // it.
  for (const glow::ParameterNames& names : glow::kParameterNames) {
    if (option == names.option) return o.settings.parameter(names);
  }
  return nullptr;
}

// One line mixes separate values, an = value, flags, short and long options, and operands in the
// middle. The later calls reuse the same Options, so they also show that a parse starts afresh:
// the second must end with the single input "-" and no blur, although the first call set two
// inputs and a blur.
TEST(ParseOptions, ReadsTheWholeInterface) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--blur", "7.5", "--intensity=120", "--color", "#102030", "--render-scale", "1/2,1/4",
                            "--quality", "draft", "--composite", "--background", "000000", "--jobs", "3", "--module",
                            "m.vlx", "-q", "--small", "a.png", "b.png", "-d", "out"},
                           &o, &error))
      << error;
  EXPECT_EQ(o.action, Action::Render);
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(o.outputDir, "out");
  // These must stop the test when null, since the lines below read through the pointers.
  ASSERT_TRUE(Param(o, "blur") && Param(o, "intensity") && Param(o, "color") && o.settings.background);
  // Values are 16.16 fixed point: 7.5 * 65536 = 491520.
  EXPECT_EQ(Param(o, "blur")->fixed, 491520);
  EXPECT_EQ(Param(o, "blur")->text, "7.5");
  EXPECT_EQ(Param(o, "intensity")->fixed, 120 << 16);
  EXPECT_EQ(Param(o, "color")->colour.red, 0x10);
  // The two fractions of 1/2,1/4 are kept per axis; 4 is the denominator of the second, the
  // vertical one.
  EXPECT_EQ(o.settings.scale.yDen, 4u);
  EXPECT_EQ(o.settings.quality, 0);
  EXPECT_TRUE(o.settings.composite && o.quiet && o.smallFiles);
  EXPECT_EQ(o.jobs, 3u);
  EXPECT_EQ(o.modulePath, "m.vlx");

  ASSERT_TRUE(ParseOptions({"-", "-o", "-"}, &o, &error)) << error;
  EXPECT_EQ(o.inputs, std::vector<std::string>{"-"});
  EXPECT_EQ(o.output, "-");
  EXPECT_EQ(Param(o, "blur"), nullptr);  // left to the module's default
  // Without the "--" the leading dash would make -odd.png a cluster of short options.
  ASSERT_TRUE(ParseOptions({"-o", "x.png", "--", "-odd.png"}, &o, &error)) << error;
  EXPECT_EQ(o.inputs, std::vector<std::string>{"-odd.png"});
  // The list's names join the inputs when the run reads it: none are needed on the line.
  ASSERT_TRUE(ParseOptions({"--files-from", "names.txt", "--null", "-d", "out"}, &o, &error)) << error;
  EXPECT_EQ(o.filesFrom, "names.txt");
  EXPECT_TRUE(o.nullNames && o.inputs.empty());
  // An action that renders nothing is accepted with neither an input nor an output, where a render
  // would be refused for lacking them.
  ASSERT_TRUE(ParseOptions({"--describe"}, &o, &error));
  EXPECT_EQ(o.action, Action::Describe);
  ASSERT_TRUE(ParseOptions({"--list-colours"}, &o, &error));
  EXPECT_EQ(o.action, Action::ListColours);
  // Two actions on one line are no error; here the later one, --help, is the one that stands.
  ASSERT_TRUE(ParseOptions({"--about", "--help"}, &o, &error));
  EXPECT_EQ(o.action, Action::Help);
}

// A number that 16.16 cannot hold is still a number: it stands at the nearer end of 16.16, past
// every range a module declares, so that the range check speaks for it.
TEST(ParseOptions, NumbersPastSixteenSixteenStandAtItsEnds) {
  // 32768 * 65536 is 2^31, one more than INT32_MAX. 32767.99999 comes to about 2147483647.34 and
  // so to INT32_MAX itself, while -32768.00001 falls just below INT32_MIN. The twenty-digit number
  // exceeds even 64 bits, so a reader that gathers digits in an integer has to stop before it
  // wraps.
  const struct {
    const char* text;
    int32_t fixed;
  } kCases[] = {{"32768", INT32_MAX}, {"99999", INT32_MAX}, {"32767.99999", INT32_MAX},
                {"+99999999999999999999", INT32_MAX}, {"-32768.00001", INT32_MIN}, {"-99999", INT32_MIN}};
  for (const auto& c : kCases) {
    Options o;
    std::string error;
    ASSERT_TRUE(ParseOptions({"--blur", c.text, "--intensity", c.text, "a.png", "-o", "x.png"}, &o, &error))
        << c.text << ": " << error;
    EXPECT_EQ(Param(o, "blur")->fixed, c.fixed) << c.text;
    EXPECT_EQ(Param(o, "intensity")->fixed, c.fixed) << c.text;
    // The text stays as typed, sign and all digits included, even where the fixed value had to be
    // clamped.
    EXPECT_EQ(Param(o, "blur")->text, c.text);
  }
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--max-memory", "4G", "a.png", "-o", "x.png"}, &o, &error)) << error;
  // 4G is 4 * 2^30 = 4294967296, one more than 32 bits can hold, hence the 64-bit operand before
  // the shift.
  EXPECT_EQ(o.maxMemory, uint64_t{4} << 30);
}

// The habits of GNU tools, each a row: what the line says and what it must come to.
TEST(ParseOptions, ReadsTheLineAsGnuToolsDo) {
  const struct {
    const char* habit;
    std::vector<std::string> args;
    std::vector<std::string> inputs;
    std::string output;
    // 0 stands for a line without --jobs. It cannot be confused with a given count, because the
    // accepted range starts at 1.
    unsigned jobs;
    bool quiet;
    const char* blur;  // the text --blur was given, or null
  } kCases[] = {
      {"clustered flags and a value", {"-qo", "out.png", "a.png"}, {"a.png"}, "out.png", 0, true, nullptr},
      {"an attached short value", {"-oout.png", "-j4", "a.png"}, {"a.png"}, "out.png", 4, false, nullptr},
      {"flags then an attached value", {"-qj12", "a.png", "-o", "x"}, {"a.png"}, "x", 12, true, nullptr},
      {"a unique prefix", {"--bl", "5", "-o", "x", "--qui", "a.png"}, {"a.png"}, "x", 0, true, "5"},
      {"--opt=value", {"--blur=2.5", "--output=x", "--jobs=3", "a.png"}, {"a.png"}, "x", 3, false, "2.5"},
      {"a prefix with =", {"--bl=7", "--output=x", "a.png"}, {"a.png"}, "x", 0, false, "7"},
      {"--output as -o", {"a.png", "--output", "x"}, {"a.png"}, "x", 0, false, nullptr},
      {"options after operands", {"a.png", "-o", "x", "--blur", "1"}, {"a.png"}, "x", 0, false, "1"},
      {"a value that starts with a dash", {"--blur", "-1", "a.png", "-o", "-"}, {"a.png"}, "-", 0, false, "-1"},
      {"'-' an operand", {"-", "-o", "-"}, {"-"}, "-", 0, false, nullptr},
      {"'--' ends the options", {"-o", "x", "--", "-q"}, {"-q"}, "x", 0, false, nullptr},
      {"the last of an option wins", {"--blur", "1", "--blur", "2", "a.png", "-o", "x"}, {"a.png"}, "x", 0, false, "2"},
  };
  for (const auto& c : kCases) {
    // Fresh for each row, so a value seen here can only come from that row's arguments.
    Options o;
    std::string error;
    ASSERT_TRUE(ParseOptions(c.args, &o, &error)) << c.habit << ": " << error;
    EXPECT_EQ(o.inputs, c.inputs) << c.habit;
    EXPECT_EQ(o.output, c.output) << c.habit;
    EXPECT_EQ(o.jobs, c.jobs) << c.habit;
    EXPECT_EQ(o.quiet, c.quiet) << c.habit;
    const glow::ParameterValue* blur = Param(o, "blur");
    // Presence is compared first and the text only when both sides have one. EXPECT carries on
    // after a mismatch, so without the guard below a missing blur would be read through null.
    EXPECT_EQ(blur != nullptr, c.blur != nullptr) << c.habit;
    if (blur != nullptr && c.blur != nullptr) {
      EXPECT_EQ(blur->text, c.blur) << c.habit;
    }
  }
  // --colour and --color are one option; -h is --help; -d has its long form.
  Options o;
  std::string error;
  // The value is given under the --colour spelling and looked up below as "color": both spellings
  // must fill the same parameter.
  ASSERT_TRUE(ParseOptions({"--colour", "navy", "--background=#fff", "a.png", "--output-dir", "out"}, &o, &error))
      << error;
  ASSERT_NE(Param(o, "color"), nullptr);
  // The CSS colour navy is #000080, so only its blue part is nonzero.
  EXPECT_EQ(Param(o, "color")->colour.blue, 0x80);
  // In the short form each digit is doubled: #fff reads as #ffffff, which makes green 0xFF.
  EXPECT_EQ(o.settings.background->green, 0xFF);
  EXPECT_EQ(o.outputDir, "out");
  ASSERT_TRUE(ParseOptions({"-h"}, &o, &error)) << error;
  EXPECT_EQ(o.action, Action::Help);
  // Prefixes work for options that take no value too: --vers is enough to single out --version.
  ASSERT_TRUE(ParseOptions({"--vers"}, &o, &error)) << error;
  EXPECT_EQ(o.action, Action::Version);
}

// --help is generated from the option table for a terminal and for help2man: every line within 80
// columns, a "Usage:" line, each option once as "-x, --name=VALUE" or "--name=VALUE", and a last
// line that says where to read more.
TEST(UsageText, FitsEightyColumnsAndNamesEveryOption) {
  const std::string text = UsageText();
  std::vector<std::string> lines;
  // Splits at line breaks and keeps empty lines as empty strings. A last line without its break
  // finds npos and stops the test, so the text has to end in one.
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "the text ends in a line break";
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 80u) << line;
    // A tab counts as one character in size() but may fill several columns, so it would slip past
    // the width check above.
    EXPECT_EQ(line.find('\t'), std::string::npos) << line;
  }
  // With a start position of 0, rfind can match only at the very beginning, which makes this a
  // prefix test.
  EXPECT_EQ(lines.front().rfind("Usage: outer-glow ", 0), 0u);
#if defined(_WIN32)
  EXPECT_NE(lines.back().find("docs\\tool.txt"), std::string::npos) << lines.back();
#else
  EXPECT_NE(lines.back().find("man outer-glow"), std::string::npos) << lines.back();
#endif
  for (const char* option : {"  -o, --output=FILE", "  -d, --output-dir=DIR", "      --blur=PX", "      --intensity=PCT",
                             "      --color, --colour=COLOR", "  -j, --jobs=N", "  -q, --quiet", "  -h, --help",
                             "      --version", "      --max-memory=SIZE", "      --describe"}) {
    // The line break put before the option ties the match to the start of a line, so a mention
    // inside some description does not count, and the leading spaces pin the indent.
    const size_t at = text.find(std::string("\n") + option);
    ASSERT_NE(at, std::string::npos) << option;
    // The match begins at the line break, so the character after the option is 1 + its length
    // further on. It must be a space or a line break: "--blur=PX" followed by another letter would
    // be a different entry.
    const char after = text[at + 1 + std::strlen(option)];
    EXPECT_TRUE(after == ' ' || after == '\n') << option;
  }
}

// Most rows start from a complete line, a.png -o x.png, and add one mistake, so that the mistake
// alone can cause the failure. Two rows show how a line is split: -blur is read as a cluster whose
// first flag is -b, and --co fits --color, --colour and --composite, yet the message lists --color
// once because its two spellings are one option. An abbreviated long option is reported by its
// full name, as --quie=1 is under --quiet, while a short one keeps its short name.
TEST(ParseOptions, UsageErrorsSayWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    // Sought as a part of the error, so a row may quote only the words that matter.
    const char* message;
  } kCases[] = {
      {{}, "no input"},
      {{"a.png"}, "-o OUTPUT.png or -d OUTDIR"},
      {{"a.png", "-o", "x.png", "-d", "out"}, "cannot be used together"},
      {{"a.png", "b.png", "-o", "x.png"}, "several inputs need -d"},
      {{"-", "a.png", "-d", "out"}, "standard input '-' may hold many images"},
      {{"a.png", "-o"}, "-o needs a value"},
      {{"a.png", "-o", "x.png", "--blur"}, "--blur needs a value"},
      {{"a.png", "-o", "x.png", "--blur", "five"}, "--blur takes a decimal number, not 'five'"},
      {{"a.png", "-o", "x.png", "--intensity", "1e2"}, "--intensity takes a decimal number"},
      {{"a.png", "-o", "x.png", "--color", "reddish"}, "--color takes a colour as #rgb, #rrggbb, rrggbb, rgb(r, g, b) or a CSS colour name"},
      {{"a.png", "-o", "x.png", "--background", "#12345"}, "--background takes a colour as #rgb, #rrggbb"},
      {{"a.png", "-o", "x.png", "--render-scale", "2/1"}, "1 <= N <= D"},
      {{"a.png", "-o", "x.png", "--quality", "good"}, "best or draft"},
      {{"a.png", "-o", "x.png", "--jobs", "0"}, "from 1 to 1024"},
      {{"a.png", "-o", "x.png", "--composite=yes"}, "takes no value"},
      {{"a.png", "-o", "x.png", "--glow"}, "unknown option --glow"},
      {{"a.png", "-o", "x.png", "--blurr", "5"}, "unknown option --blurr; did you mean --blur?"},
      {{"a.png", "-o", "x.png", "--intesity", "5"}, "unknown option --intesity; did you mean --intensity?"},
      {{"a.png", "-o", "x.png", "--sharpen"}, "unknown option --sharpen"},
      {{"a.png", "-o", "x.png", "-x"}, "unknown option -x"},
      {{"a.png", "-o", "x.png", "--=5"}, "unknown option --"},
      {{"a.png", "-o", "x.png", "-blur", "5"}, "unknown option -b; did you mean --blur?"},
      {{"a.png", "-o", "x.png", "--co", "5"}, "option --co is ambiguous; it could be --color --composite"},
      {{"a.png", "-o", "x.png", "--m", "5"}, "option --m is ambiguous; it could be --max-memory --module"},
      {{"a.png", "-o", "x.png", "-qj"}, "-j needs a value"},
      {{"a.png", "-o", "x.png", "-j0"}, "-j takes a whole number from 1 to 1024, not '0'"},
      {{"a.png", "-o", "x.png", "--jobs=1025"}, "--jobs takes a whole number from 1 to 1024"},
      {{"a.png", "-o", "x.png", "--quie=1"}, "--quiet takes no value"},
      {{"a.png", "--output="}, "--output needs a file name"},
      {{"a.png", "-d", "-"}, "-d takes a folder, and '-' is standard output"},
      {{"a.png", "-o", "x.png", "--max-memory", "0"}, "--max-memory takes a size"},
      {{"a.png", "-o", "x.png", "--max-memory", "4X"}, "--max-memory takes a size"},
  };
  for (const auto& c : kCases) {
    Options o;
    std::string error;
    EXPECT_FALSE(ParseOptions(c.args, &o, &error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
  }
}

}  // namespace
}  // namespace outerglow

// The outer-glow options, one row each: names, the value it takes, what it does to Options and
// its help line. ParseOptions reads the rows to tokenize the command line, UsageText lays them
// out as --help; the effect's parameters enter from the library's table of names
// (glow/ParameterNames.h), one option a row.
#pragma once

#include <string>
#include <vector>

#include "options/Options.h"
#include "glow/ParameterNames.h"

namespace outerglow {

struct OptionSpec;

// Applies one occurrence of an option to `options`: `name` is the option as the message should
// call it ("-o" or "--output"), `value` its value (empty for an option that takes none). False
// with a usage message when the value is not one the option takes.
using ApplyOption = bool (*)(const OptionSpec& spec, const std::string& name, const std::string& value,
                             Options* options, std::string* error);

struct OptionSpec {
  char shortName;          // 0: long form only
  const char* longName;    // without "--"
  const char* alias;       // a second long name for the same option, or null
  const char* valueName;   // the value's placeholder in --help; null: the option takes no value
  std::string help;        // what it does, one sentence; --help wraps it
  ApplyOption apply;
  const glow::ParameterNames* parameter;  // the effect parameter it sets, or null
};

// Every option, in --help's order.
const std::vector<OptionSpec>& OptionTable();

}  // namespace outerglow

// The effect as the tool drives it: the parameters a module declares matched to the command
// line, the texts of --describe and --about, and where the tool's own module lies.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "MiniHost.h"
#include "options/Options.h"
#include "options/ParameterOptions.h"
#include "host/HostRecords.h"

namespace outerglow {

// The render settings for `options`: every row of kParameterOptions bound by name to the
// parameter the module declares (of the row's kind), its value the option's if given (a slider's
// checked against the range the module declares for it), else left to the declared default. On
// failure returns false; `usage` tells whether the options were at fault (a value out of range)
// or the module (a parameter the table binds that it does not declare).
bool BindSettings(const Options& options, const std::vector<velmora::ParamRecord>& params,
                  minihost::EffectSettings* settings, std::string* error, bool* usage);

// A declared parameter's kind as --describe names it: "layer", "fixed slider", "colour".
std::string ParamTypeName(int32_t type);

// --describe: the registrations and every declared parameter.
std::string DescribeText(const std::vector<minihost::Registration>& effects,
                         const std::vector<velmora::ParamRecord>& params);

// The host's text marks turned into characters: "#{cr}" a line break, "#{rsquo}" U+2019 in UTF-8.
std::string ReplaceHostMarks(std::string text);

// The module that the tool loads without --module: installed beside it (bin/ and the plug-ins
// folder) or built beside it (the build tree), tried in that order. Returns the first that
// exists, else an empty path with `looked` listing the places tried.
std::filesystem::path FindDefaultModule(std::string* looked);

}  // namespace outerglow

// outer-glow: the Lithara Outer Glow effect on PNG files, through the effect module.
// On Windows the arguments arrive as UTF-16 (wmain) and are handed on as UTF-8, as on Linux;
// wildcards, which Windows shells leave to the program, are expanded here.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "options/Options.h"
#include "report/Report.h"
#include "run/Tool.h"

#if defined(_WIN32)
#include "platform/PrintableName.h"
#include "WidePath.h"
#include "options/WindowsOperands.h"
#endif

namespace {

#if defined(_WIN32)
// The operands as Windows leaves them to the program: wildcards expanded, and no file name that
// the system would take for a device. False once `*code` holds the exit status.
bool PrepareWindowsOperands(outerglow::Options* options, int* code) {
  std::string error;
  // With --files-from the command line may hold no input at all.
  const std::string firstTyped = options->inputs.empty() ? std::string() : options->inputs.front();
  bool usage = false;
  if (!outerglow::ExpandWildcards(&options->inputs, &error, &usage)) {
    if (usage) {
      *code = outerglow::Usage(error);
    } else {
      outerglow::Report(error);
      *code = outerglow::kExitFailure;
    }
    return false;
  }
  if (!options->output.empty() && options->inputs.size() > 1) {
    *code = outerglow::Usage("'" + outerglow::PrintableName(firstTyped) + "' matches " +
                             std::to_string(options->inputs.size()) + " files: several inputs need -d OUTDIR, not -o");
    return false;
  }
  // Under -d each input's own name is its output's; -o names the output itself.
  std::vector<std::string> names = options->inputs;
  if (!options->output.empty()) names.push_back(options->output);
  for (const std::string& name : names) {
    const std::string device = outerglow::ReservedDeviceName(name);
    if (device.empty()) continue;
    *code = outerglow::Usage("'" + outerglow::PrintableName(name) + "' names the device " + device +
                       " on Windows, whatever its extension: it cannot be read or written as a file");
    return false;
  }
  return true;
}
#endif

int Run(const std::vector<std::string>& args) {
  try {
    outerglow::Options options;
    std::string error;
    if (!outerglow::ParseOptions(args, &options, &error)) return outerglow::Usage(error);
#if defined(_WIN32)
    int code = 0;
    if (options.action == outerglow::Action::Render && !PrepareWindowsOperands(&options, &code)) return code;
#endif
    return outerglow::RunTool(options);
  } catch (const std::exception& fault) {
    outerglow::Report(fault.what());
    return outerglow::kExitFailure;
  }
}

}  // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(minihost::Utf8(argv[i]));
  return Run(args);
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc)); }
#endif

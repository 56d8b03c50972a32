// outer-glow: the Lithara Outer Glow effect on PNG files, through the effect module.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Options.h"
#include "Tool.h"

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    outerglow::Options options;
    std::string error;
    if (!outerglow::ParseOptions(args, &options, &error)) {
      std::fprintf(stderr, "outer-glow: %s\nTry 'outer-glow --help'.\n", error.c_str());
      return outerglow::kExitUsage;
    }
    return outerglow::RunTool(options);
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "outer-glow: %s\n", fault.what());
    return outerglow::kExitFailure;
  }
}

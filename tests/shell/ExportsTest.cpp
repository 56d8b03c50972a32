// The module file as the loader sees it: exactly two exports, and the loader's errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "MiniHost.h"

namespace {

#if !defined(_WIN32)
// Names of the defined symbols in the module's dynamic symbol table, as nm lists them.
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
  const std::string command = std::string("'") + OG_NM + "' -D --defined-only '" + path + "'";
  std::set<std::string> names;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    names.insert(text.substr(text.rfind(' ') + 1));
  }
  pclose(pipe);
  return names;
}

TEST(ModuleExports, DynamicSymbolTableHoldsExactlyTheTwoEntryPoints) {
  if (std::string(OG_NM).empty()) GTEST_SKIP() << "no nm found by CMake";
  EXPECT_EQ(DefinedDynamicSymbols(OG_MODULE_PATH), (std::set<std::string>{"FilterMain", "PluginDataEntryFunction"}));
}
#endif

TEST(ModuleLoader, ResolvesBothEntryPoints) {
  std::string error;
  std::unique_ptr<minihost::Module> module = minihost::Module::Load(OG_MODULE_PATH, &error);
  ASSERT_NE(module, nullptr) << error;
  EXPECT_NE(module->filterMain(), nullptr);
  EXPECT_NE(module->pluginDataEntry(), nullptr);
}

// Each failure names the file and what is wrong with it.
TEST(ModuleLoader, ExplainsEveryFailure) {
  // Unique per run: two build trees may run this test at once.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("og_shell_loader_test_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  const std::string missing = (folder / "absent.vlx").string();
  const std::string notModule = (folder / "text.vlx").string();
  std::ofstream(notModule) << "not a module, just text\n";

  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {missing, "no such file"},
      {notModule, "not a loadable module"},
      {OG_PARTIAL_MODULE_PATH, "does not export FilterMain"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(minihost::Module::Load(c.path, &error), nullptr) << c.path;
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace

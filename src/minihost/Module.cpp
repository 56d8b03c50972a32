// Loading a module file: the file must exist, load, and export both entry points.
#include <filesystem>
#include <system_error>

#include "Loader.h"
#include "MiniHost.h"

namespace minihost {

// Turns a path into a Module that holds the loaded library and the addresses of its two entry
// points. Each failure writes its reason to `error`, which must not be null, and returns null; on
// success `error` is left untouched.
std::unique_ptr<Module> Module::Load(const std::string& path, std::string* error) {
  std::error_code status;
  if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), status)) {
    *error = "cannot load " + path + ": no such file";
    return nullptr;
  }
  void* library = loader::Load(path);
  if (library == nullptr) {
    *error = "cannot load " + path + ": not a loadable module (" + loader::LastError() + ")";
    return nullptr;
  }
  // Owning the library from here on lets the early return below unload it through the destructor.
  std::unique_ptr<Module> module(new Module);
  module->library_ = library;
  void* filterMain = loader::FindSymbol(library, velmora::kFilterMainName);
  void* pluginDataEntry = loader::FindSymbol(library, velmora::kPluginDataEntryName);
  for (const auto& [address, name] : {std::pair{filterMain, velmora::kFilterMainName},
                                      std::pair{pluginDataEntry, velmora::kPluginDataEntryName}}) {
    if (address == nullptr) {
      *error = "cannot load " + path + ": the module does not export " + name;
      return nullptr;
    }
  }
  module->filterMain_ = reinterpret_cast<velmora::FilterMainFn>(filterMain);
  module->pluginDataEntry_ = reinterpret_cast<velmora::PluginDataEntryFn>(pluginDataEntry);
  return module;
}

Module::~Module() {
  // The entry point addresses lie in this library, so they must not be called afterwards.
  if (library_ != nullptr) loader::Unload(library_);
}

}  // namespace minihost

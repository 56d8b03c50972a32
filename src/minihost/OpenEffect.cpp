// Opening a module file the one way every front end does, and finding the module a binary was
// installed or built with.
#include "OpenEffect.h"

#include <system_error>

#include "Loader.h"

namespace minihost {

// Turns a module path into a loaded module with its host set up, and finds a default module for
// callers without a path. Opening goes in stages, and the first that fails ends it with null, a
// fault and a message. The search checks candidate files beside the calling binary but loads
// nothing. Both write failures through `error` unchecked, so it must not be null.
std::unique_ptr<OpenedEffect> OpenEffect(const std::string& path, std::string* error, OpenFault* fault) {
  OpenFault ignored = OpenFault::None;
  if (fault == nullptr) fault = &ignored;
  std::error_code status;
  const std::filesystem::path file = std::filesystem::u8path(path);
  if (std::filesystem::is_directory(file, status)) {
    *fault = OpenFault::Folder;
    *error = path + ": is a folder, not an effect module";
    return nullptr;
  }
  auto effect = std::make_unique<OpenedEffect>();
  effect->path = path;
  effect->module = Module::Load(path, error);
  // The disk is asked only after a failed load, to tell a missing file from one that would not
  // load.
  if (!effect->module) {
    *fault = std::filesystem::exists(file, status) ? OpenFault::NotLoadable : OpenFault::Missing;
    return nullptr;
  }
  effect->host = std::make_unique<Host>(*effect->module);
  *fault = OpenFault::Setup;
  // The fault already reads Setup here, so a failing step adds only its message: code 3 from
  // GlobalSetup gives "<path>: global setup failed (error 3)".
  const auto failed = [&](const char* step, int32_t code) {
    *error = path + ": " + step + " failed (error " + std::to_string(code) + ")";
    return nullptr;
  };
  if (const int32_t code = effect->host->Register(&effect->effects); code != 0) return failed("registration", code);
  if (const int32_t code = effect->host->GlobalSetup(); code != 0) return failed("global setup", code);
  if (const int32_t code = effect->host->ParamSetup(&effect->params); code != 0) {
    return failed("parameter setup", code);
  }
  *fault = OpenFault::None;
  return effect;
}

std::filesystem::path FindDefaultModule(const void* addressInBinary, const ModulePlaces& places, const std::string& who,
                                        std::string* error) {
  const std::string binary = loader::BinaryContaining(addressInBinary);
  if (binary.empty()) {
    *error = "no effect module found beside " + who + ": the system cannot tell where " + who + " lies";
    return {};
  }
  const std::filesystem::path folder = std::filesystem::u8path(binary).parent_path();
  std::string looked;
  for (const std::string& relative : places.relativePaths) {
    // Normalised as text, without following links: "../lib/a.so" from /opt/bin becomes
    // /opt/lib/a.so, which also keeps the message readable.
    const std::filesystem::path candidate = (folder / std::filesystem::u8path(relative)).lexically_normal();
    if (loader::IsRegularFile(candidate.u8string())) return candidate;
    if (!looked.empty()) looked += " and ";
    looked += candidate.u8string();
  }
  *error = "no effect module found beside " + who + "; looked for " + looked;
  return {};
}

}  // namespace minihost

// Opening the effect module for Python the way the tool opens it, and where it lies by default.
#include "EffectSession.h"

#include <system_error>

#include "render/Effect.h"

namespace pyglow {

// The session is filled step by step and dropped whole on every early return, so the caller gets
// either a fully set up session or null. `fault` is set before each return.
std::unique_ptr<EffectSession> OpenSession(const std::string& path, std::string* error, OpenFault* fault) {
  std::error_code status;
  const std::filesystem::path file = std::filesystem::u8path(path);
  // With the error_code overload a path that does not exist is simply no folder, so it goes on to
  // Load instead of throwing.
  if (std::filesystem::is_directory(file, status)) {
    *fault = OpenFault::Folder;
    *error = path + ": is a folder, not an effect module";
    return nullptr;
  }
  auto session = std::make_unique<EffectSession>();
  session->path = path;
  session->module = minihost::Module::Load(path, error);
  // The message is the one Load left. Whether the file exists is asked only now, to tell an absent
  // file from one that is there but does not load.
  if (!session->module) {
    *fault = std::filesystem::exists(file, status) ? OpenFault::NotLoadable : OpenFault::Missing;
    return nullptr;
  }
  *fault = OpenFault::Setup;
  // EffectSession declares `module` before `host`, so the host is destroyed first, while the
  // module it was built on still exists.
  session->host = std::make_unique<minihost::Host>(*session->module);
  const auto failed = [&](const char* step, int32_t code) {
    *error = path + ": " + step + " failed (error " + std::to_string(code) + ")";
    return nullptr;
  };
  if (const int32_t code = session->host->Register(&session->effects); code != 0) return failed("registration", code);
  if (const int32_t code = session->host->GlobalSetup(); code != 0) return failed("global setup", code);
  if (const int32_t code = session->host->About(&session->about); code != 0) return failed("the about text", code);
  session->about = outerglow::ReplaceHostMarks(session->about);
  if (const int32_t code = session->host->ParamSetup(&session->params); code != 0) {
    return failed("parameter setup", code);
  }
  *fault = OpenFault::None;
  return session;
}

std::filesystem::path FindDefaultModule(const std::filesystem::path& pythonModule, std::string* looked) {
  // The second and third are relative to the Python module's folder and fixed when the build is
  // configured.
  const char* const candidates[] = {OG_MODULE_BESIDE_PYTHON, OG_MODULE_FROM_INSTALLED_PYTHON,
                                    OG_MODULE_FROM_BUILT_PYTHON};
  looked->clear();
  for (const char* relative : candidates) {
    // Normalizing works on the text alone, so any ".." is folded away in `looked` as well, whether
    // or not the place exists.
    const std::filesystem::path candidate =
        (pythonModule.parent_path() / std::filesystem::u8path(relative)).lexically_normal();
    std::error_code status;
    if (std::filesystem::is_regular_file(candidate, status)) return candidate;
    if (!looked->empty()) *looked += " and ";
    *looked += candidate.string();
  }
  return {};
}

}  // namespace pyglow

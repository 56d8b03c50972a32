// One effect module loaded for Python: the stand-in host registered and globally set up once,
// with what the module registered and declared at ParamSetup and its about text, as the tool
// holds them for a batch. Knows nothing of Python.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MiniHost.h"
#include "host/HostRecords.h"

namespace pyglow {

struct EffectSession {
  std::string path;  // the module file as given
  std::unique_ptr<minihost::Module> module;
  std::unique_ptr<minihost::Host> host;  // after Register, GlobalSetup and ParamSetup
  std::vector<minihost::Registration> effects;
  std::vector<velmora::ParamRecord> params;  // what addParam received, parameter 1 first
  std::string about;                         // host marks already turned into characters
};

// Why a session could not be opened: the file (missing, a folder, not loadable), or the module's
// own setup once loaded.
enum class OpenFault { None, Missing, Folder, NotLoadable, Setup };

// Loads the module at `path` and sets it up. On failure returns null with a message naming the
// path and the fault.
std::unique_ptr<EffectSession> OpenSession(const std::string& path, std::string* error, OpenFault* fault);

// The module the Python module loads when it is given none, for a Python module file at
// `pythonModule`: beside it, installed (the host's plug-ins folder of the same prefix), or built
// in this tree, tried in that order. Returns the first that exists, else an empty path with
// `looked` listing the places tried.
std::filesystem::path FindDefaultModule(const std::filesystem::path& pythonModule, std::string* looked);

}  // namespace pyglow

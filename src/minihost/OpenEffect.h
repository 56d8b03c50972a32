// An effect module opened as every front end opens it: the file loaded, a host made for it,
// registration, global setup and parameter setup run once, and what the module registered and
// declared kept. A failure is one message naming the module: why the file could not be loaded,
// or "<module>: <step> failed (error N)". Only the tests of the commands themselves drive these
// steps one by one (Host in MiniHost.h).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MiniHost.h"
#include "host/HostRecords.h"

namespace minihost {

struct OpenedEffect {
  std::string path;                 // the module file as given
  std::unique_ptr<Module> module;   // declared before the host, so that the host goes first
  std::unique_ptr<Host> host;       // registered, globally set up, its parameters set up
  std::vector<Registration> effects;
  std::vector<velmora::ParamRecord> params;  // what addParam received, parameter 1 first
};

// Why a module could not be opened: the file (missing, a folder, not loadable: no library or
// without the exports), or one of the module's own steps once loaded.
enum class OpenFault { None, Missing, Folder, NotLoadable, Setup };

// Opens the module at `path` (UTF-8). On failure returns null with the message and the fault.
std::unique_ptr<OpenedEffect> OpenEffect(const std::string& path, std::string* error,
                                         OpenFault* fault = nullptr);

// Where a binary expects the module, relative to its own folder: as installed, then as built in
// this tree (and, for some, beside it first). The build fixes them per binary (og_default_module
// in cmake/DefaultModule.cmake).
struct ModulePlaces {
  std::vector<std::string> relativePaths;  // tried in order
};

// The first of `places` that holds a file, relative to the folder of the binary (executable or
// shared library) that holds `addressInBinary` — pass the address of one of the caller's own
// functions. Else an empty path, and `error` says "no effect module found beside <who>; looked for
// A and B" (or that the binary's own place is unknown), for the caller to end with its own hint.
std::filesystem::path FindDefaultModule(const void* addressInBinary, const ModulePlaces& places, const std::string& who,
                                        std::string* error);

}  // namespace minihost

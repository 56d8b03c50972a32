// The operating system's loader behind the few calls the stand-in host needs:
// load a module file, find an export by name, say why the last call failed, unload.
#pragma once

#include <string>

namespace minihost::loader {

// Loads the file at `path` (UTF-8). Null on failure; LastError() says why.
void* Load(const std::string& path);

// The address of the export `name`, or null; LastError() says why.
void* FindSymbol(void* library, const char* name);

// The loader's own words for the last failed Load or FindSymbol on this thread.
std::string LastError();

void Unload(void* library);

}  // namespace minihost::loader

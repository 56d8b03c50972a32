// The operating system's loader behind the few calls the stand-in host needs:
// load a module file, find an export by name, say why the last call failed, unload, and
// tell which file a binary already loaded was loaded from.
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

// The file (UTF-8, absolute) of the executable or shared library that holds `address`, code of
// this process; empty when the system cannot tell.
std::string BinaryContaining(const void* address);

// Whether `path` (UTF-8) names a regular file, long Windows paths included.
bool IsRegularFile(const std::string& path);

}  // namespace minihost::loader

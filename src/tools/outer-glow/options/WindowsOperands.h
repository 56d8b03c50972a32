// What a Windows shell leaves to the program: expanding wildcards in file operands, and the
// reserved device names that would swallow a file of that name whatever its extension.
#pragma once

#if defined(_WIN32)

#include <string>
#include <vector>

namespace outerglow {

// Replaces each operand with '*' or '?' in its last component by the files it matches (folders,
// hidden and system files left out, as cmd's `for` and PowerShell leave them), sorted by name
// without regard to case, each written with the operand's own folder part. False with a message
// naming the first pattern that matches no file, or (`*usage` set) one that matches a device name
// ("aux.*" is answered with the device AUX, bare): its matches must be files.
bool ExpandWildcards(std::vector<std::string>* operands, std::string* error, bool* usage);

// The device that the last component of `path` names (CON, PRN, AUX, NUL, COM1-9, LPT1-9, in any
// case, followed by an extension or by dots and spaces), as the name Windows knows it by; empty
// for any other name, and for the bare device name, which is asked for on purpose.
std::string ReservedDeviceName(const std::string& path);

}  // namespace outerglow

#endif

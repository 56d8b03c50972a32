// File names as messages show them: a name is whatever bytes the caller passed, and a newline,
// escape sequence or other control byte in one would break or forge the lines on a terminal.
#pragma once

#include <string>

namespace outerglow {

// `name` with every control byte (below 0x20, and 0x7F) escaped as C writes them: \n, \t, \r,
// else \xHH. Other bytes pass unchanged: UTF-8, and backslashes, which Windows paths are full of.
std::string PrintableName(const std::string& name);

}  // namespace outerglow

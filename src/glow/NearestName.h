// The name a typing slip most likely meant, for every front end's "did you mean" in its own
// vocabulary (the tool's long options, the Python module's keywords).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace glow {

// Edits (insert, delete, replace, swap two neighbours) that turn one text into the other.
size_t EditDistance(std::string_view a, std::string_view b);

// The first of `names` nearest to `typed`, if it is near enough to be a slip: two edits in a
// name of five letters or more, one in a shorter one. Empty if none is.
std::string NearestName(std::string_view typed, const std::vector<std::string_view>& names);

}  // namespace glow

// Colours as people write them on a command line: hex in three or six digits, rgb(r, g, b) and
// the CSS named colours, each read into an opaque pixel in the host's byte order.
#pragma once

#include <string_view>

#include "host/HostRecords.h"

namespace glow {

// "#rgb", "#rrggbb", "rrggbb", "rgb(r, g, b)" with whole numbers 0 to 255, or a CSS colour name;
// names, hex digits and "rgb" in either case, spaces allowed inside the parentheses. False for
// anything else, the pixel untouched.
bool ParseColour(std::string_view text, velmora::Pixel* colour);

// "rrggbb" or "#rrggbb" alone, as the host's own colour fields are written.
bool ParseHexColour(std::string_view text, velmora::Pixel* colour);

// The forms ParseColour accepts, for a refusal to list: "#rgb, #rrggbb, rrggbb, rgb(r, g, b) or a
// CSS colour name such as orange".
const char* ColourForms();

// How many names ParseColour knows: the CSS Color Module Level 4 list.
size_t NamedColourCount();

// The name at `index` (below NamedColourCount()), lower case, in alphabetical order; null past them.
const char* NamedColourName(size_t index);

}  // namespace glow

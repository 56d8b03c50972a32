// The colour forms of ColourText.h: hex digits, rgb() and a sorted table of the CSS colour names.
#include "glow/ColourText.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

namespace glow {
namespace {

// Reads colour text by trying one form after another. ParseColour sends text with a leading '#' to
// the hex digits alone, and tries other text as six bare digits, then rgb(), then a name;
// ParseHexColour shares the digit parser but takes six digits only. Each parser writes the pixel
// only once its whole text has been accepted, which is what lets ParseColour go on to the next
// form after a failure. The names come from a constant table whose order is checked at compile
// time.
struct NamedColour {
  const char* name;  // lower case
  uint32_t rgb;      // 0xRRGGBB
};

// The CSS Color Module Level 4 named colours, sorted by name for a binary search.
constexpr NamedColour kNamedColours[] = {
    {"aliceblue", 0xF0F8FF},
    {"antiquewhite", 0xFAEBD7},
    {"aqua", 0x00FFFF},
    {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF},
    {"beige", 0xF5F5DC},
    {"bisque", 0xFFE4C4},
    {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD},
    {"blue", 0x0000FF},
    {"blueviolet", 0x8A2BE2},
    {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887},
    {"cadetblue", 0x5F9EA0},
    {"chartreuse", 0x7FFF00},
    {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50},
    {"cornflowerblue", 0x6495ED},
    {"cornsilk", 0xFFF8DC},
    {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF},
    {"darkblue", 0x00008B},
    {"darkcyan", 0x008B8B},
    {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xA9A9A9},
    {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x556B2F},
    {"darkorange", 0xFF8C00},
    {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A},
    {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F},
    {"darkslategrey", 0x2F4F4F},
    {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493},
    {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF},
    {"firebrick", 0xB22222},
    {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF},
    {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF},
    {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xADFF2F},
    {"grey", 0x808080},
    {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4},
    {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082},
    {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C},
    {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5},
    {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD},
    {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080},
    {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0},
    {"lime", 0x00FF00},
    {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB},
    {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A},
    {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xF5FFFA},
    {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5},
    {"navajowhite", 0xFFDEAD},
    {"navy", 0x000080},
    {"oldlace", 0xFDF5E6},
    {"olive", 0x808000},
    {"olivedrab", 0x6B8E23},
    {"orange", 0xFFA500},
    {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA},
    {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093},
    {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9},
    {"peru", 0xCD853F},
    {"pink", 0xFFC0CB},
    {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xFF0000},
    {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072},
    {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D},
    {"silver", 0xC0C0C0},
    {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4},
    {"tan", 0xD2B48C},
    {"teal", 0x008080},
    {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347},
    {"turquoise", 0x40E0D0},
    {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3},
    {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5},
    {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
};

// Compares each name with the one before it, as string_views so that characters and not pointers
// are compared. The >= rejects equal neighbours too, so a name entered twice stops the build.
constexpr bool SortedByName() {
  for (size_t i = 1; i < std::size(kNamedColours); ++i) {
    if (std::string_view(kNamedColours[i - 1].name) >= std::string_view(kNamedColours[i].name)) return false;
  }
  return true;
}
// std::lower_bound on an unsorted table could miss names without any sign of it. A new entry goes
// in by character order: "darkgray", "darkgreen", "darkgrey".
static_assert(SortedByName(), "the binary search needs the names sorted and unique");

// Changes ASCII letters only, whatever the locale; other bytes pass through as they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Gives 0 to 15, or -1 for a character that is no hex digit: 'F' is lowered to 'f' and gives 15.
int HexDigit(char c) {
  c = Lower(c);
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The pixel's first field is its alpha. The casts keep the low eight bits only, so callers pass
// channels already within 0 to 255.
velmora::Pixel Opaque(uint32_t red, uint32_t green, uint32_t blue) {
  return velmora::Pixel{255, static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)};
}

// Three or six hex digits, no '#'.
bool ParseHexDigits(std::string_view digits, velmora::Pixel* colour) {
  // This length check also keeps the loop below within the six places of `value`.
  if (digits.size() != 3 && digits.size() != 6) return false;
  uint32_t value[6];
  for (size_t i = 0; i < digits.size(); ++i) {
    const int digit = HexDigit(digits[i]);
    if (digit < 0) return false;
    // The digits are kept apart because the length decides how they combine: "f80" gives 15, 8, 0
    // and so 255, 136, 0, while "ff8800" pairs them, 15 * 16 + 15 and 8 * 16 + 8, to the same
    // colour.
    value[i] = static_cast<uint32_t>(digit);
  }
  // #rgb stands for #rrggbb: each digit d is the byte d * 17.
  *colour = digits.size() == 3 ? Opaque(value[0] * 17, value[1] * 17, value[2] * 17)
                               : Opaque(value[0] * 16 + value[1], value[2] * 16 + value[3], value[4] * 16 + value[5]);
  return true;
}

// Only the view shrinks, so the caller's characters must outlive the result. A tab is not trimmed,
// and ParseChannel then refuses it.
std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A whole number 0 to 255, at most three digits, spaces around it allowed.
bool ParseChannel(std::string_view text, uint32_t* channel) {
  text = TrimSpaces(text);
  // The length limit keeps the sum below at 999 or less, so it can't overflow. It counts leading
  // zeros: "007" is 7, but "0255" is refused.
  if (text.empty() || text.size() > 3) return false;
  uint32_t value = 0;
  for (const char c : text) {
    // Signs, points, percent signs and spaces between digits all end here.
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value > 255) return false;
  *channel = value;
  return true;
}

// "rgb(r, g, b)", "rgb" in either case.
bool ParseRgbFunction(std::string_view text, velmora::Pixel* colour) {
  // The size is tested first, so that the indexed characters exist. Five is the length of "rgb()",
  // whose empty inside then fails in the loop. Spaces before the parenthesis or around the whole
  // text are not accepted.
  if (text.size() < 5 || Lower(text[0]) != 'r' || Lower(text[1]) != 'g' || Lower(text[2]) != 'b' ||
      text[3] != '(' || text.back() != ')') {
    return false;
  }
  // Drops the four characters "rgb(" and the closing one: "rgb(1,2,3)" has ten, which leaves the
  // five of "1,2,3".
  std::string_view inside = text.substr(4, text.size() - 5);
  uint32_t channel[3];
  for (size_t c = 0; c < 3; ++c) {
    const size_t comma = inside.find(',');
    // A comma must follow the first two channels and must not follow the third, so both "1,2" and
    // "1,2,3,4" are refused.
    if ((comma == std::string_view::npos) != (c == 2)) return false;
    // For the last channel `comma` is npos, and substr then takes all that is left. An empty part,
    // as in "1,,3", fails in ParseChannel.
    if (!ParseChannel(inside.substr(0, comma), &channel[c])) return false;
    inside = comma == std::string_view::npos ? std::string_view() : inside.substr(comma + 1);
  }
  *colour = Opaque(channel[0], channel[1], channel[2]);
  return true;
}

bool ParseName(std::string_view text, velmora::Pixel* colour) {
  // The table is in lower case and the search compares exactly, so a lowered copy is looked up.
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
  const NamedColour* found = std::lower_bound(
      std::begin(kNamedColours), std::end(kNamedColours), lower,
      [](const NamedColour& entry, const std::string& name) { return std::string_view(entry.name) < name; });
  // lower_bound gives the first name not below the text, which need not be the same name: "orang"
  // lands on "orange". The end is tested first, since there is no entry there to read.
  if (found == std::end(kNamedColours) || lower != found->name) return false;
  *colour = Opaque(found->rgb >> 16, (found->rgb >> 8) & 0xFF, found->rgb & 0xFF);
  return true;
}

}  // namespace

bool ParseColour(std::string_view text, velmora::Pixel* colour) {
  // A leading '#' settles the form: "#red" fails here and is never looked up as a name.
  if (!text.empty() && text.front() == '#') return ParseHexDigits(text.substr(1), colour);
  // Six characters that are not all hex digits go on to the other forms, as "orange" does. Three
  // bare digits such as "f80" are not tried as hex.
  if (text.size() == 6 && ParseHexDigits(text, colour)) return true;
  return ParseRgbFunction(text, colour) || ParseName(text, colour);
}

bool ParseHexColour(std::string_view text, velmora::Pixel* colour) {
  // Only one '#' is removed. The size test below then refuses "#fff", which ParseHexDigits alone
  // would accept.
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  return text.size() == 6 && ParseHexDigits(text, colour);
}

// Keep this text in step with the forms ParseColour tries.
const char* ColourForms() { return "#rgb, #rrggbb, rrggbb, rgb(r, g, b) or a CSS colour name such as orange"; }

// Counts entries, not distinct colours: "gray" and "grey" are two.
size_t NamedColourCount() { return std::size(kNamedColours); }

// The name points into the constant table, so it stays valid and is not the caller's to free. The
// null lets a caller walk the names without asking for the count.
const char* NamedColourName(size_t index) { return index < std::size(kNamedColours) ? kNamedColours[index].name : nullptr; }

}  // namespace glow

// The numbers only the outer-glow command line carries: byte sizes, frame sizes, file extensions.
#include "options/Options.h"

#include <limits>

namespace outerglow {

// Reads digits, then an optional unit K, M, G or T in either case, then an optional B or iB.
// `*bytes` is written only on success.
bool ParseByteSize(std::string_view text, uint64_t* bytes) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  uint64_t value = 0;
  if (!glow::ParseWholeNumber(text.substr(0, digits), std::numeric_limits<uint64_t>::max() / 10, &value)) return false;
  std::string_view suffix = text.substr(digits);
  int shift = 0;
  if (!suffix.empty()) {
    static const char kUnits[] = "KMGT";
    const char unit = static_cast<char>(suffix[0] >= 'a' ? suffix[0] - ('a' - 'A') : suffix[0]);
    for (int u = 0; u < 4; ++u) {
      // Units are powers of 1024: K shifts by 10 bits, T by 40. A shift still 0 afterwards means
      // an unknown unit, so "512B" is refused.
      if (kUnits[u] == unit) shift = 10 * (u + 1);
    }
    if (shift == 0) return false;
    suffix.remove_prefix(1);
    if (suffix != "" && suffix != "B" && suffix != "b" && suffix != "iB" && suffix != "ib") return false;
  }
  // Checked before shifting, which would silently drop high bits: with T the most is 2^24 - 1, so
  // 16777215T passes and 16777216T fails.
  if (value == 0 || value > (std::numeric_limits<uint64_t>::max() >> shift)) return false;
  *bytes = value << shift;
  return true;
}

// Requires `smallest` to be 0 or more, since a negative one would become huge in the unsigned
// comparison. Both sides are held to `largest`, so they fit int32_t.
bool ParseFrameSize(std::string_view text, int32_t smallest, int32_t largest, RawSize* size) {
  const size_t times = text.find_first_of("xX");
  if (times == std::string_view::npos) return false;
  uint64_t width = 0;
  uint64_t height = 0;
  const uint64_t limit = static_cast<uint64_t>(largest);
  if (!glow::ParseWholeNumber(text.substr(0, times), limit, &width) ||
      !glow::ParseWholeNumber(text.substr(times + 1), limit, &height) || width < static_cast<uint64_t>(smallest) ||
      height < static_cast<uint64_t>(smallest)) {
    return false;
  }
  *size = RawSize{static_cast<int32_t>(width), static_cast<int32_t>(height)};
  return true;
}

// Compares endings with ASCII letters lowered, so "photo.JPG" gives "JPEG". `*format` is untouched
// when nothing matches.
bool NamesAnotherImageFormat(std::string_view path, std::string* format) {
  // The extensions people reach for when they want another format; the format's usual name.
  static constexpr struct {
    std::string_view extension, name;
  } kOtherFormats[] = {{".jpg", "JPEG"}, {".jpeg", "JPEG"}, {".webp", "WebP"}, {".tif", "TIFF"},
                       {".tiff", "TIFF"}, {".gif", "GIF"},  {".bmp", "BMP"},   {".avif", "AVIF"},
                       {".exr", "OpenEXR"}};
  for (const auto& other : kOtherFormats) {
    // Keeps the subtraction below from wrapping when the path is shorter than the extension.
    if (path.size() < other.extension.size()) continue;
    const std::string_view tail = path.substr(path.size() - other.extension.size());
    bool same = true;
    for (size_t i = 0; i < tail.size(); ++i) {
      const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
      same = same && c == other.extension[i];
    }
    if (same) {
      *format = std::string(other.name);
      return true;
    }
  }
  return false;
}

}  // namespace outerglow

// Wildcard operands expanded with FindFirstFileExW, and the reserved device names recognised.
#include "options/WindowsOperands.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/PrintableName.h"
#include "WidePath.h"

namespace outerglow {
namespace {

// Where the last component of `path` starts: after its last separator or its drive's colon.
size_t LastComponentStart(std::string_view path) {
  const size_t separator = path.find_last_of("\\/:");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

bool SameIgnoringCase(wchar_t a, wchar_t b) { return CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL; }

// Whether `name` matches `pattern` ('*' any run, '?' one character), compared as the file system
// compares names. FindFirstFileExW also matches 8.3 short names (x.pngold is X~1.PNG, which
// "*.png" matches): each long name found is checked again here.
bool MatchesPattern(std::wstring_view pattern, std::wstring_view name) {
  size_t p = 0;
  size_t n = 0;
  // Where the last '*' was and the name position it was tried against, for backtracking.
  size_t starAt = std::wstring_view::npos;
  size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      starAt = p++;
      starName = n;
    } else if (p < pattern.size() && (pattern[p] == L'?' || SameIgnoringCase(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::wstring_view::npos) {
      p = starAt + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

// As the system reads a pattern: a trailing ".*" also matches a name with no dot ("*.*" is "*").
bool MatchesName(std::wstring_view pattern, std::wstring_view name) {
  if (MatchesPattern(pattern, name)) return true;
  const size_t size = pattern.size();
  return size >= 2 && pattern.substr(size - 2) == L".*" && name.find(L'.') == std::wstring_view::npos &&
         MatchesPattern(pattern.substr(0, size - 2), name);
}

// Names in the order a listing shows them: without regard to case, then by code unit.
bool ListedBefore(const std::wstring& a, const std::wstring& b) {
  const int order = CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE);
  if (order != CSTR_EQUAL) return order == CSTR_LESS_THAN;
  return a < b;
}

// The names of the files in the folder of `pattern` that its last component matches.
std::vector<std::wstring> MatchingFiles(const std::string& pattern) {
  const std::wstring lastComponent = minihost::Utf16(std::string_view(pattern).substr(LastComponentStart(pattern)));
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(minihost::WidePath(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return names;
  constexpr DWORD kLeftOut = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  do {
    if ((found.dwFileAttributes & kLeftOut) == 0 && MatchesName(lastComponent, found.cFileName)) {
      names.emplace_back(found.cFileName);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end(), ListedBefore);
  return names;
}

// The device that a file name component names (CON, PRN, AUX, NUL, COM1-9, LPT1-9, in any case,
// bare or followed by a dot): what comes before its first dot, trailing spaces dropped, as the
// name Windows knows it by; empty for any other name.
std::string DeviceOfComponent(std::string_view component) {
  std::string_view stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string upper(stem);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const char* const kNamed[] = {"CON", "PRN", "AUX", "NUL"};
  for (const char* device : kNamed) {
    if (upper == device) return upper;
  }
  const bool numbered = upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
                        upper[3] >= '1' && upper[3] <= '9';
  return numbered ? upper : std::string();
}

}  // namespace

bool ExpandWildcards(std::vector<std::string>* operands, std::string* error, bool* usage) {
  *usage = false;
  std::vector<std::string> expanded;
  for (const std::string& operand : *operands) {
    const size_t nameStart = LastComponentStart(operand);
    if (operand.find_first_of("*?", nameStart) == std::string::npos) {
      expanded.push_back(operand);
      continue;
    }
    const std::vector<std::wstring> names = MatchingFiles(operand);
    if (names.empty()) {
      *error = "'" + PrintableName(operand) + "' matches no file";
      return false;
    }
    for (const std::wstring& name : names) {
      // The system answers a pattern that starts with a device's name ("aux.*") with the device
      // itself, bare: a wildcard's matches are files, and a device among them is refused.
      const std::string file = minihost::Utf8(name);
      const std::string device = DeviceOfComponent(file);
      if (!device.empty()) {
        *error = "'" + PrintableName(operand) + "' matches '" + PrintableName(file) + "', which names the device " +
                 device + " on Windows: a wildcard's matches are files, and it cannot be read as one";
        *usage = true;
        return false;
      }
      expanded.push_back(operand.substr(0, nameStart) + file);
    }
  }
  *operands = std::move(expanded);
  return true;
}

std::string ReservedDeviceName(const std::string& path) {
  const std::string_view component = std::string_view(path).substr(LastComponentStart(path));
  // The bare name is asked for on purpose (-o NUL); followed by a dot or a space, the device still
  // swallows it.
  const bool bare = component.find('.') == std::string_view::npos && (component.empty() || component.back() != ' ');
  if (bare) return std::string();
  return DeviceOfComponent(component);
}

}  // namespace outerglow

// Windows names as the wide-character calls take them: UTF-8 (what the tool and the host hold)
// to UTF-16 and back, and the one path function that every open, create, rename and load on
// Windows goes through. Empty elsewhere: POSIX calls take the UTF-8 bytes as they are.
#pragma once

#if defined(_WIN32)

#include <string>
#include <string_view>

namespace minihost {

// Text in UTF-16 from UTF-8, and back. Ill-formed input becomes U+FFFD, as the system converts.
std::wstring Utf16(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);

// `path` made absolute against the current folder (GetFullPathNameW), or as it is if the system
// cannot tell.
std::wstring AbsolutePath(const std::wstring& path);

// `path` as the wide calls open it: unchanged while it and its absolute form are short, else that
// absolute form, and past MAX_PATH as \\?\C:\... or \\?\UNC\server\share\... (the form that takes
// long paths). A path already in the \\?\ or \\.\ form is kept as written.
std::wstring LongPathForm(std::wstring path);

// LongPathForm of a UTF-8 path.
std::wstring WidePath(std::string_view utf8Path);

}  // namespace minihost

#endif

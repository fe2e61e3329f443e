#pragma once
#include <string>
#include <string_view>

namespace quillon {

// The folder with a trailing backslash, added only when its last character is
// not already one.
std::wstring AddBackslash(std::wstring_view folder);
// The text after the last backslash; the whole path when it has none.
std::wstring FileNameFromPath(std::wstring_view path);
// The folder of the executable, always with a trailing backslash.
const std::wstring& AppFolder();

}  // namespace quillon

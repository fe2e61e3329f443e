#pragma once
// Reads one key of an INI file, as GetPrivateProfileStringW reads it: section
// and key names compared without regard to letter case, the value trimmed of
// surrounding blanks and of one pair of enclosing quotes. A missing file,
// section or key reads as empty text.
#include <string>
#include <string_view>

namespace quillon::platform {

std::wstring ReadIniString(const std::wstring& path, std::wstring_view section,
                           std::wstring_view key);

}  // namespace quillon::platform

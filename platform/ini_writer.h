#pragma once
// Writes one key of an INI file as the operating system's INI writer does:
// the file is created when missing (its folder must exist), the section is
// added at the end when missing, a new key goes to the end of its section,
// an existing key (letter case ignored) gets the new value. Section and key
// names lose their surrounding spaces; the value is written as given. The
// file holds ANSI code page text.
#include <string>

namespace quillon::platform {

// False when the file could not be written.
bool WritePrivateProfileText(const std::wstring& section, const std::wstring& key,
                             const std::wstring& value, const std::wstring& path);

}  // namespace quillon::platform

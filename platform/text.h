#pragma once
// Wide text inside, ANSI code page bytes at the boundaries: the files the
// tool writes, the registry's A entry points, the SMTP wire, the MD5 input.
// Windows: the system ANSI code page. Host: Windows-1252.
#include <string>
#include <string_view>

namespace quillon::platform {

// Characters the code page cannot hold become '?'.
std::string ToAnsi(std::wstring_view text);
std::wstring FromAnsi(std::string_view bytes);

}  // namespace quillon::platform

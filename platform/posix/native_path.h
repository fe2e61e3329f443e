#pragma once
// Host only: the system's wide paths (backslashes) as the Linux file system
// wants them (UTF-8, '/').
#include <string>
#include <string_view>

namespace quillon::platform {

std::string NativePath(std::wstring_view path);
std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);

}  // namespace quillon::platform

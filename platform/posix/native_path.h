#pragma once
// Host only: the system's wide paths (backslashes) as the Linux file system
// wants them (UTF-8, '/').
#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace quillon::platform {

std::string NativePath(std::wstring_view path);

}  // namespace quillon::platform

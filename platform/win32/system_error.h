#pragma once
// Windows only: the system's text for an error number (FormatMessage), so a
// socket error and a file error read alike.
#include <string>

namespace quillon::platform {

// The message without its trailing line break; "Error N" when the system
// has no text for it.
std::wstring DescribeSystemError(unsigned long number);

}  // namespace quillon::platform

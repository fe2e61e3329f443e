/*
 * Turns a system error number into display text, trimmed at its end, with a numbered fallback when
 * nothing is left.
 */
#include "platform/win32/system_error.h"

#include <windows.h>

namespace quillon::platform {

std::wstring DescribeSystemError(unsigned long number) {
  wchar_t* text = nullptr;
  // The system allocates the buffer, hence the cast pointer and LocalFree; inserts such as %1 stay
  // as text.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, number, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring result;
  if (length > 0 && text != nullptr) result.assign(text, length);
  if (text != nullptr) LocalFree(text);
  while (!result.empty() &&
         (result.back() == L'\r' || result.back() == L'\n' || result.back() == L' ')) {
    result.pop_back();
  }
  if (result.empty()) result = L"Error " + std::to_wstring(number);
  return result;
}

}  // namespace quillon::platform

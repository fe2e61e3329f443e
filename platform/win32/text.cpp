/*
 * Converts text between UTF-16 and the process's ANSI code page, in both directions calling the
 * system once to measure and once to fill a string of that size.
 */
#include "platform/text.h"

#include <windows.h>

namespace quillon::platform {

std::string ToAnsi(std::wstring_view text) {
  // The system call rejects a length of zero, so empty text returns early.
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  // No best-fit guesses: a character the code page lacks becomes '?'.
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr,
                                       0, nullptr, nullptr);
  if (size <= 0) return std::string(text.size(), '?');
  std::string result(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, result.data(), size,
                      nullptr, nullptr);
  return result;
}

std::wstring FromAnsi(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int length = static_cast<int>(bytes.size());
  const int size = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
  // Here failure gives an empty string, just as empty input does.
  if (size <= 0) return {};
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, result.data(), size);
  return result;
}

}  // namespace quillon::platform

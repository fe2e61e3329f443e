/*
 * Both helpers build a new string and leave the caller's text unchanged.
 */
#include "mail/mail_text.h"

namespace quillon {

std::wstring TrimSpaces(std::wstring_view text) {
  const auto first = text.find_first_not_of(L' ');
  if (first == std::wstring_view::npos) return {};
  const auto last = text.find_last_not_of(L' ');
  // For "  a b " first is 2 and last is 4, so 3 characters remain.
  return std::wstring(text.substr(first, last - first + 1));
}

std::wstring OneLine(std::wstring_view text) {
  std::wstring result(text);
  for (auto& ch : result) {
    if (ch == L'\r' || ch == L'\n') ch = L' ';
  }
  return result;
}

}  // namespace quillon

/*
 * Filters NULs into a new string, reserved at the input's length, its upper bound.
 */
#include "collectors/registry_module.h"

namespace quillon {

std::wstring StripNulls(std::wstring_view text) {
  std::wstring result;
  result.reserve(text.size());
  for (const wchar_t ch : text) {
    if (ch != L'\0') result += ch;
  }
  return result;
}

}  // namespace quillon

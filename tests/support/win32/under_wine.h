#pragma once
// Windows tests only: whether they run under Wine, where a few services
// differ from Windows' own.
#include <windows.h>

namespace quillon::test {

// Wine's ntdll exports its version; Windows' does not.
inline bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace quillon::test

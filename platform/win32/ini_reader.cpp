#include "platform/ini_reader.h"

#include <windows.h>

#include <vector>

namespace quillon::platform {

std::wstring ReadIniString(const std::wstring& path, std::wstring_view section,
                           std::wstring_view key) {
  const std::wstring section_text(section);
  const std::wstring key_text(key);
  // The call reports a cut value only by returning size - 1: grow until it fits.
  for (DWORD size = 256; size <= 65536; size *= 4) {
    std::vector<wchar_t> buffer(size);
    const DWORD got = GetPrivateProfileStringW(section_text.c_str(), key_text.c_str(), L"",
                                               buffer.data(), size, path.c_str());
    if (got < size - 1) return std::wstring(buffer.data(), got);
  }
  return {};
}

}  // namespace quillon::platform

#include "platform/ini_writer.h"

#include <windows.h>

#include "platform/text.h"

namespace quillon::platform {

bool WritePrivateProfileText(const std::wstring& section, const std::wstring& key,
                             const std::wstring& value, const std::wstring& path) {
  // The A entry point on purpose: it writes the file in the ANSI code page.
  const std::string ansi_section = ToAnsi(section);
  const std::string ansi_key = ToAnsi(key);
  const std::string ansi_value = ToAnsi(value);
  const std::string ansi_path = ToAnsi(path);
  return WritePrivateProfileStringA(ansi_section.c_str(), ansi_key.c_str(), ansi_value.c_str(),
                                    ansi_path.c_str()) != 0;
}

}  // namespace quillon::platform

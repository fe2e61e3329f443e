/*
 * Builds RegInfo.txt through successive writes to one path: the header replaces whatever the file
 * held, then the date line and the registry listing are appended. The header must go first, since
 * its mode "O" truncates the file. Paths of masked values go back to the caller and are not
 * written as a list of their own.
 */
#include "collectors/reg_info.h"

#include <string>

#include "collectors/registry_module.h"
#include "platform/calendar.h"
#include "platform/files.h"
#include "platform/text.h"
#include "util/paths.h"
#include "util/work_files.h"

namespace quillon {

bool WriteRegInfo(std::wstring_view folder, std::string_view text, std::wstring_view mode) {
  std::string block;
  block.reserve(text.size() + 2);
  block += text;
  block += "\r\n";
  const auto write_mode =
      mode == L"O" ? platform::WriteMode::Truncate : platform::WriteMode::Append;
  return platform::WriteFileBytes(AddBackslash(folder) + work_files::kRegInfo, block, write_mode);
}

std::vector<std::wstring> KVSInfo(platform::Registry& registry, platform::Dialogs& dialogs,
                                  const platform::Clock& clock, std::wstring_view folder) {
  static_cast<void>(WriteRegInfo(folder, " ------------ Registry Info -----------", L"O"));
  const DateTime now = clock.Local();
  const std::wstring date_line = L"   Date: " + platform::ShortDateText(now) + L" Time: " +
                                 platform::LongTimeText(now) + L"\r\n";
  // The date line already ends in CR LF and WriteRegInfo adds another, so a blank line follows it.
  static_cast<void>(WriteRegInfo(folder, platform::ToAnsi(date_line), L""));
  std::vector<std::string> masked;
  const std::string dump = DumpRegKey(registry, dialogs, platform::RootKey::LocalMachine,
                                      L"Software\\Corvane", 4, &masked);
  static_cast<void>(WriteRegInfo(folder, dump, L""));
  std::vector<std::wstring> masked_paths;
  for (const std::string& path : masked) {
    // DumpRegKey's paths start below the root, so "Software\Corvane\X" becomes
    // "HKEY_LOCAL_MACHINE\Software\Corvane\X".
    masked_paths.push_back(L"HKEY_LOCAL_MACHINE\\" + platform::FromAnsi(path));
  }
  return masked_paths;
}

}  // namespace quillon

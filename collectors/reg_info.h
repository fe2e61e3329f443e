#pragma once
// The support file RegInfo.txt: a header, the date and time of the run, and
// the listing of HKEY_LOCAL_MACHINE\Software\Corvane.
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

namespace quillon {

// Writes text (ANSI bytes) and CR LF to RegInfo.txt in folder, in one write.
// Mode "O" starts the file afresh; any other mode ("A", "") appends,
// creating the file when it is missing. False when the file cannot be written.
bool WriteRegInfo(std::wstring_view folder, std::string_view text, std::wstring_view mode);

inline constexpr wchar_t kDumpedTree[] = L"HKEY_LOCAL_MACHINE\\Software\\Corvane";

// Writes RegInfo.txt in folder: the header, the date line, the listing. Each
// step runs even when an earlier one failed; nothing is reported. The
// result: the full registry paths of the values masked in the listing.
std::vector<std::wstring> KVSInfo(platform::Registry& registry, platform::Dialogs& dialogs,
                                  const platform::Clock& clock, std::wstring_view folder);

}  // namespace quillon

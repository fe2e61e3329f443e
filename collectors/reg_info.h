#pragma once
// The support file RegInfo.txt: a header, the date and time of the run, and
// the listing of HKEY_LOCAL_MACHINE\Software\Corvane.
#include <string_view>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

namespace quillon {

// Writes text (ANSI bytes) and CR LF to RegInfo.txt in folder, in one write.
// Mode "O" starts the file afresh; any other mode ("A", "") appends,
// creating the file when it is missing. False when the file cannot be written.
bool WriteRegInfo(std::wstring_view folder, std::string_view text, std::wstring_view mode);

// Writes RegInfo.txt in folder: the header, the date line, the listing. Each
// step runs even when an earlier one failed; nothing is reported.
void KVSInfo(platform::Registry& registry, platform::Dialogs& dialogs, const platform::Clock& clock,
             std::wstring_view folder);

}  // namespace quillon

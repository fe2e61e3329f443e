#pragma once
// Runs a command line as a hidden process and waits until it has ended.
#include <string_view>

namespace quillon {

// True once the process has ended (whatever its exit code); false at once
// when it cannot be started. The report run passes
// cmd /c systeminfo >>"<AppFolder>SysInfo.txt".
bool ShellWait(std::wstring_view cCommandLine);

}  // namespace quillon

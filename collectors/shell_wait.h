#pragma once
// Runs a command line as a hidden process and waits until it has ended.
#include <string>
#include <string_view>

namespace quillon {

// cCommandLine: the whole command line, program and arguments. True once the
// process has ended (whatever its exit code); false at once when it cannot
// be started. With output_path, the process's output is appended to that
// file (opened by this process, see RunHiddenAndWait).
bool ShellWait(std::wstring_view cCommandLine, const std::wstring& output_path = {});

}  // namespace quillon

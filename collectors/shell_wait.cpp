/*
 * Reduces the outcome of a hidden run to a bool: only Ended gives true.
 */
#include "collectors/shell_wait.h"

#include "platform/process.h"

namespace quillon {

bool ShellWait(std::wstring_view cCommandLine, const std::wstring& output_path) {
  return platform::RunHiddenAndWait(cCommandLine, output_path) == platform::RunOutcome::Ended;
}

}  // namespace quillon

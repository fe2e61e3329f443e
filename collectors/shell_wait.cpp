#include "collectors/shell_wait.h"

#include "platform/process.h"

namespace quillon {

bool ShellWait(std::wstring_view cCommandLine) {
  return platform::RunHiddenAndWait(cCommandLine) == platform::RunOutcome::Ended;
}

}  // namespace quillon

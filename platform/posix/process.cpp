#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

#include "platform/posix/native_path.h"

extern char** environ;

namespace quillon::platform {

RunOutcome RunHiddenAndWait(std::wstring_view command_line) {
  std::string shell = "/bin/sh";
  std::string flag = "-c";
  std::string line = ToUtf8(command_line);
  char* argv[] = {shell.data(), flag.data(), line.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, shell.c_str(), nullptr, nullptr, argv, environ) != 0) {
    return RunOutcome::NotStarted;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return RunOutcome::Ended;
  }
  // 127 is the shell's "command not found": the program never started.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return RunOutcome::NotStarted;
  return RunOutcome::Ended;
}

}  // namespace quillon::platform

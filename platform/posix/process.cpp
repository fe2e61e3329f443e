#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/native_path.h"

extern char** environ;

namespace quillon::platform {
namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Spawn actions that make fd the child's standard output and error.
class OutputActions {
 public:
  explicit OutputActions(int fd) {
    ready_ = posix_spawn_file_actions_init(&actions_) == 0;
    if (ready_ && fd >= 0) {
      ready_ = posix_spawn_file_actions_adddup2(&actions_, fd, STDOUT_FILENO) == 0 &&
               posix_spawn_file_actions_adddup2(&actions_, fd, STDERR_FILENO) == 0;
    }
  }
  ~OutputActions() { posix_spawn_file_actions_destroy(&actions_); }
  OutputActions(const OutputActions&) = delete;
  OutputActions& operator=(const OutputActions&) = delete;
  const posix_spawn_file_actions_t* get() const { return ready_ ? &actions_ : nullptr; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ready_ = false;
};

}  // namespace

RunOutcome RunHiddenAndWait(std::wstring_view command_line, const std::wstring& output_path) {
  std::string shell = "/bin/sh";
  std::string flag = "-c";
  std::string line = ToUtf8(command_line);
  char* argv[] = {shell.data(), flag.data(), line.data(), nullptr};
  // Close-on-exec: only the copies made for the child's output pass to it.
  // A file that cannot be opened leaves the child without output.
  int fd = -1;
  const std::string native_output = output_path.empty() ? std::string() : NativePath(output_path);
  const bool output_existed = !native_output.empty() && access(native_output.c_str(), F_OK) == 0;
  // A command that never started leaves no output file behind, as a
  // redirection that never ran would.
  const auto not_started = [&] {
    if (!native_output.empty() && !output_existed) unlink(native_output.c_str());
    return RunOutcome::NotStarted;
  };
  if (!output_path.empty()) {
    fd = open(native_output.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  }
  const Descriptor output(fd);
  const OutputActions actions(output.get());
  pid_t pid = 0;
  if (posix_spawn(&pid, shell.c_str(), actions.get(), nullptr, argv, environ) != 0) {
    return not_started();
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return RunOutcome::Ended;
  }
  // 127 is the shell's "command not found": the program never started.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return not_started();
  return RunOutcome::Ended;
}

}  // namespace quillon::platform

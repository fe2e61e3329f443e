/*
 * Starts a Python script as a child process with pipes on its standard input and output. The
 * constructor returns only once the script has printed its port, so a client can connect straight
 * away. Stop ends the child and gives up the pipes; the destructor calls it too, and the -1 marks
 * in the members make a repeated call harmless.
 */
#pragma once
// Host tests only: runs one of the relay scripts of tests/relay under
// Debian's /usr/bin/python3 and reads the port it listens on.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quillon::test {

class RelayProcess {
 public:
  // script: a file name in tests/relay; args: its arguments.
  RelayProcess(const std::string& script, std::vector<std::string> args) {
    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. If the child held in[1] itself,
    // closing stdin_ would never give it end of file. The copies made by dup2 do not carry the
    // flag and stay open.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> argv_text{
        "/usr/bin/python3", std::string(QR_SOURCE_DIR_NATIVE) + "/tests/relay/" + script};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers refer into argv_text, which must not change from here until the spawn.
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    // The child's pipe ends are closed here next; with out[1] still open, ReadPort would not see
    // end of file when the script dies.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    if (rc != 0) throw std::runtime_error("cannot start " + script);
    port_ = ReadPort();
  }

  ~RelayProcess() { Stop(); }
  RelayProcess(const RelayProcess&) = delete;
  RelayProcess& operator=(const RelayProcess&) = delete;

  int port() const { return port_; }

  // Closes its input (the aiosmtpd relay's signal to stop) and waits for it
  // to end, at most 20 s.
  void Stop() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
    if (pid_ > 0) {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      int status = 0;
      // waitpid gives 0 only while the child runs; its pid or an error ends the loop.
      while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
          kill(pid_, SIGKILL);
          waitpid(pid_, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      pid_ = -1;
    }
    // Closed after the child has ended, so its last output does not hit a broken pipe.
    if (stdout_ >= 0) ::close(stdout_);
    stdout_ = -1;
  }

 private:
  int ReadPort() {
    std::string text;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < give_up) {
      pollfd fd{stdout_, POLLIN, 0};
      // Waiting in steps of 100 ms lets the loop check its deadline even when the script prints
      // nothing.
      if (::poll(&fd, 1, 100) <= 0) continue;
      char chunk[64];
      const ssize_t n = ::read(stdout_, chunk, sizeof chunk);
      if (n <= 0) break;
      text.append(chunk, static_cast<std::size_t>(n));
    }
    if (text.rfind("PORT ", 0) != 0) throw std::runtime_error("relay did not start: " + text);
    // Skips the five characters of "PORT "; stoi stops at the newline, so "PORT 40123\n" gives
    // 40123.
    return std::stoi(text.substr(5));
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  int port_ = 0;
};

}  // namespace quillon::test

/*
 * Writes a test's script to a file, runs the relay on it and hands back what the relay recorded.
 * The constructor prepares the files and arguments before the process starts; Transcript stops the
 * process before it reads the recording.
 */
#include "tests/support/posix/scripted_relay.h"

#include <fstream>

#include "tests/support/posix/test_pki.h"

namespace quillon::test {

std::string RelayScript(std::string_view written) {
  std::string script;
  while (!written.empty()) {
    const std::size_t end = written.find('\n');
    std::string_view line = written.substr(0, end);
    written = end == std::string_view::npos ? std::string_view() : written.substr(end + 1);
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) continue;
    line.remove_prefix(start);
    // "recv HELO" becomes "recv"; a bare "recv" has no space after it and passes unchanged.
    if (line.starts_with("recv ")) line = "recv";
    script.append(line).push_back('\n');
  }
  return script;
}

ScriptedRelay::ScriptedRelay(std::string_view script, bool tls, std::vector<std::string> more_args)
    : relay_("scripted_relay.py", Arguments(script, tls, std::move(more_args))) {}

std::vector<std::string> ScriptedRelay::Arguments(std::string_view script, bool tls,
                                                  std::vector<std::string> more_args) const {
  // Runs while relay_ is being initialised, so dir_ must stay declared before relay_.
  const auto script_file = dir_.native() / "script.txt";
  // The temporary stream closes at the end of this statement, so the script is on disk before the
  // relay starts.
  std::ofstream(script_file, std::ios::binary) << RelayScript(script);
  std::vector<std::string> args = {"--script", script_file.string(), "--transcript",
                                   (dir_.native() / "transcript.bin").string()};
  if (tls) {
    const auto& pki = TestPki();
    args.insert(args.end(), {"--tls-cert", (pki / "good.pem").string(), "--tls-key",
                             (pki / "server.key").string()});
  }
  args.insert(args.end(), more_args.begin(), more_args.end());
  return args;
}

std::string ScriptedRelay::Transcript() {
  // Waiting for the process to end first means the transcript is no longer being written when it
  // is read.
  relay_.Stop();
  return ReadAll(dir_.native() / "transcript.bin");
}

}  // namespace quillon::test

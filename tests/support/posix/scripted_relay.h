#pragma once
// Host tests only: tests/relay/scripted_relay.py playing a script on
// 127.0.0.1, and every byte the client sent it.
//
// A script is the relay's side of the conversation, one step a line as the
// relay reads it ("send 220 relay\r\n", "recv", "data", "pause 300"...; see
// scripted_relay.py), written in a raw string and indented like the code
// around it. "recv" may name what the client says there ("recv HELO"), for
// the reader: the relay waits for the next line whatever it is.
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/posix/relay_process.h"
#include "tests/support/temp_dir.h"

namespace quillon::test {

// The script as the relay reads it: each line without its indentation and
// "recv" without its note; blank lines dropped.
std::string RelayScript(std::string_view written);

class ScriptedRelay {
 public:
  // tls: TLS from the first byte, with the test root's certificate for
  // 127.0.0.1; more_args: further arguments of the relay.
  explicit ScriptedRelay(std::string_view script, bool tls = false,
                         std::vector<std::string> more_args = {});

  int port() const { return relay_.port(); }
  // Waits for the relay to end (once the client has closed, or its lifetime
  // has run out) and returns what the client sent: with TLS, the bytes
  // inside it; where it took a second connection, a line
  // "--- next connection ---" between the two.
  std::string Transcript();

 private:
  std::vector<std::string> Arguments(std::string_view script, bool tls,
                                     std::vector<std::string> more_args) const;

  TempDir dir_;
  RelayProcess relay_;
};

}  // namespace quillon::test

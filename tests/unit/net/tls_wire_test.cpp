// The TLS wire's edges against the relay of tests/relay over the host's
// OpenSSL (tests/support/tls_wire_cases.h): a renegotiation in the middle of
// the message, close_notify on our close and in answer to the relay's, and
// TLS 1.3's session tickets and key update in the middle of the message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/posix/relay_process.h"
#include "tests/support/posix/test_pki.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_wire_cases.h"

namespace quillon {
namespace {

class TlsWireTest : public ::testing::TestWithParam<test::TlsWireCase> {};

TEST_P(TlsWireTest, AgainstTheRelay) {
  const test::TlsWireCase& c = GetParam();
  test::TempDir scratch;
  const std::filesystem::path out = scratch.native() / "received";
  const auto& pki = test::TestPki();
  std::vector<std::string> args = {"--out",  out.string(),
                                   "--cert", (pki / "good.pem").string(),
                                   "--key",  (pki / "server.key").string()};
  args.insert(args.end(), c.relay_args.begin(), c.relay_args.end());
  test::RelayProcess relay("tls_wire_relay.py", args);
  test::RunTlsWireCase(c, relay.port(), out);
}

INSTANTIATE_TEST_SUITE_P(Cases, TlsWireTest, ::testing::ValuesIn(test::TlsWireCases()),
                         [](const auto& p) { return std::string(p.param.name); });
INSTANTIATE_TEST_SUITE_P(PostHandshake, TlsWireTest,
                         ::testing::ValuesIn(test::TlsPostHandshakeCases()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quillon

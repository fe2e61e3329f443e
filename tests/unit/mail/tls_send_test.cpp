// A whole send by each RelayTls mode against real relays on 127.0.0.1
// (tests/support/tls_send_cases.h), with the host's OpenSSL trusting the
// test root made for this run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/posix/relay_process.h"
#include "tests/support/posix/test_pki.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_send_cases.h"

namespace quillon {
namespace {

class TlsSendTest : public ::testing::TestWithParam<test::TlsSendCase> {};

TEST_P(TlsSendTest, AgainstTheRelay) {
  const test::TlsSendCase& c = GetParam();
  test::TempDir scratch;
  const std::filesystem::path out = scratch.native() / "received";
  std::vector<std::string> args = {"--out",  out.string(), "--lifetime", "60",
                                   "--user", "kvs",        "--password", "plenvoke"};
  const auto tls = test::TlsRelayArgs(c.relay.mode, c.relay.cert, c.relay.max_version);
  args.insert(args.end(), tls.begin(), tls.end());
  test::RelayProcess relay("aiosmtpd_relay.py", args);
  test::RunTlsSendCase(c, relay.port(), out);
}

INSTANTIATE_TEST_SUITE_P(Cases, TlsSendTest, ::testing::ValuesIn(test::TlsSendCases()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quillon

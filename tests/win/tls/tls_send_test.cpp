// A whole send by each RelayTls mode through the Windows TCP client and
// SChannel, against the real relays that tests/relay/run_win_tls.sh starts
// on the host (one per relay of tests/support/tls_send_cases.h, with the
// test root in the system's root store). The script hands over each relay's
// port and folder as QR_TLS_PORT_<NAME> and QR_TLS_OUT_<NAME>.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/tls_send_cases.h"
#include "tests/support/win32/tls_relay_environment.h"

namespace quillon {
namespace {

class WinTlsSendTest : public ::testing::TestWithParam<test::TlsSendCase> {};

TEST_P(WinTlsSendTest, AgainstTheRelay) {
  const int port = test::RelayPort(GetParam().relay.name);
  const std::filesystem::path out = test::RelayFolder(GetParam().relay.name);
  ASSERT_FALSE(port == 0 || out.empty());
  test::RunTlsSendCase(GetParam(), port, out);
}

INSTANTIATE_TEST_SUITE_P(Cases, WinTlsSendTest, ::testing::ValuesIn(test::TlsSendCases()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quillon

// The Windows TLS session (SChannel) against the real aiosmtpd relays that
// tests/relay/run_win_tls.sh starts on the host, one per listener, with the
// test root added to the system's root store first. The script hands over
// each listener's port as QR_TLS_PORT_<NAME>.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/tls_cases.h"
#include "tests/support/win32/tls_relay_environment.h"

namespace quillon {
namespace {

class WinTlsSessionTest : public ::testing::TestWithParam<test::TlsCase> {};

TEST_P(WinTlsSessionTest, AgainstTheRelay) {
  const int port = test::RelayPort(GetParam().relay.name);
  ASSERT_NE(port, 0);
  test::RunTlsCase(GetParam(), port);
}

INSTANTIATE_TEST_SUITE_P(Cases, WinTlsSessionTest, ::testing::ValuesIn(test::TlsSessionCases()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quillon

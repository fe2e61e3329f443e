// The TLS wire's edges through the Windows TCP client and SChannel, against
// the TLS 1.2 relays that tests/relay/run_win_tls.sh starts on the host (one
// per case of tests/support/tls_wire_cases.h, with the test root in the
// system's root store). The script hands over each relay's port and folder
// as QR_TLS_PORT_<NAME> and QR_TLS_OUT_<NAME>.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/tls_wire_cases.h"
#include "tests/support/win32/tls_relay_environment.h"
#include "tests/support/win32/under_wine.h"

namespace quillon {
namespace {

class WinTlsWireTest : public ::testing::TestWithParam<test::TlsWireCase> {};

TEST_P(WinTlsWireTest, AgainstTheRelay) {
  const int port = test::RelayPort(GetParam().name);
  const std::filesystem::path out = test::RelayFolder(GetParam().name);
  ASSERT_FALSE(port == 0 || out.empty());
  // Wine 8's SChannel cannot renegotiate as a client; Windows' can.
  test::RunTlsWireCase(GetParam(), port, out, /*can_renegotiate=*/!test::UnderWine());
}

INSTANTIATE_TEST_SUITE_P(Cases, WinTlsWireTest, ::testing::ValuesIn(test::TlsWireCases()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quillon

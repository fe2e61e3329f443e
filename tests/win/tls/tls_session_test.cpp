// The Windows TLS session (SChannel) against the real aiosmtpd relays that
// tests/relay/run_win_tls.sh starts on the host, one per listener, with the
// test root added to the system's root store first. The script hands over
// each listener's port as QR_TLS_PORT_<NAME>.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "tests/support/tls_cases.h"

namespace quillon {
namespace {

int PortOf(const test::TlsRelay& relay) {
  std::string variable = "QR_TLS_PORT_";
  for (const char* p = relay.name; *p != '\0'; ++p) {
    variable += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  }
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr) {
    ADD_FAILURE() << variable << " is not set: run this program through run_win_tls.sh";
    return 0;
  }
  return std::atoi(value);
}

class WinTlsSessionTest : public ::testing::TestWithParam<test::TlsCase> {};

TEST_P(WinTlsSessionTest, AgainstTheRelay) {
  const int port = PortOf(GetParam().relay);
  ASSERT_NE(port, 0);
  test::RunTlsCase(GetParam(), port);
}

INSTANTIATE_TEST_SUITE_P(Cases, WinTlsSessionTest, ::testing::ValuesIn(test::TlsSessionCases()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quillon

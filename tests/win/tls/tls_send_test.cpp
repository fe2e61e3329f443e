// A whole send by each RelayTls mode through the Windows TCP client and
// SChannel, against the real relays that tests/relay/run_win_tls.sh starts
// on the host (one per relay of tests/support/tls_send_cases.h, with the
// test root in the system's root store). The script hands over each relay's
// port and folder as QR_TLS_PORT_<NAME> and QR_TLS_OUT_<NAME>.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "tests/support/tls_send_cases.h"

namespace quillon {
namespace {

std::string Variable(const char* prefix, const test::TlsRelay& relay) {
  std::string variable = prefix;
  for (const char* p = relay.name; *p != '\0'; ++p) {
    variable += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  }
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr) {
    ADD_FAILURE() << variable << " is not set: run this program through run_win_tls.sh";
    return {};
  }
  return value;
}

class WinTlsSendTest : public ::testing::TestWithParam<test::TlsSendCase> {};

TEST_P(WinTlsSendTest, AgainstTheRelay) {
  const std::string port = Variable("QR_TLS_PORT_", GetParam().relay);
  const std::string out = Variable("QR_TLS_OUT_", GetParam().relay);
  ASSERT_FALSE(port.empty() || out.empty());
  test::RunTlsSendCase(GetParam(), std::atoi(port.c_str()), std::filesystem::path(out));
}

INSTANTIATE_TEST_SUITE_P(Cases, WinTlsSendTest, ::testing::ValuesIn(test::TlsSendCases()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quillon

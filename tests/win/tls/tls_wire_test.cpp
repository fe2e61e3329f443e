// The TLS wire's edges through the Windows TCP client and SChannel, against
// the TLS 1.2 relays that tests/relay/run_win_tls.sh starts on the host (one
// per case of tests/support/tls_wire_cases.h, with the test root in the
// system's root store). The script hands over each relay's port and folder
// as QR_TLS_PORT_<NAME> and QR_TLS_OUT_<NAME>.
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "tests/support/tls_wire_cases.h"

namespace quillon {
namespace {

std::string Variable(const char* prefix, const char* name) {
  std::string variable = prefix;
  for (const char* p = name; *p != '\0'; ++p) {
    variable += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  }
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr) {
    ADD_FAILURE() << variable << " is not set: run this program through run_win_tls.sh";
    return {};
  }
  return value;
}

// Wine's ntdll exports its version; Windows' does not.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class WinTlsWireTest : public ::testing::TestWithParam<test::TlsWireCase> {};

TEST_P(WinTlsWireTest, AgainstTheRelay) {
  const std::string port = Variable("QR_TLS_PORT_", GetParam().name);
  const std::string out = Variable("QR_TLS_OUT_", GetParam().name);
  ASSERT_FALSE(port.empty() || out.empty());
  // Wine 8's SChannel cannot renegotiate as a client; Windows' can.
  test::RunTlsWireCase(GetParam(), std::atoi(port.c_str()), std::filesystem::path(out),
                       /*can_renegotiate=*/!UnderWine());
}

INSTANTIATE_TEST_SUITE_P(Cases, WinTlsWireTest, ::testing::ValuesIn(test::TlsWireCases()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quillon

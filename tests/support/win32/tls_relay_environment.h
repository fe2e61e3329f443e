#pragma once
// Windows TLS tests only: the relays tests/relay/run_win_tls.sh started on
// the host, as it hands them over: QR_TLS_PORT_<NAME> and QR_TLS_OUT_<NAME>,
// NAME the relay's (or the case's) name in capitals.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace quillon::test {

// The variable prefix + NAME; a failure of the test and "" when not set.
inline std::string RelayVariable(const char* prefix, const char* name) {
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

// The port of the relay called name; 0 when not set.
inline int RelayPort(const char* name) {
  return std::atoi(RelayVariable("QR_TLS_PORT_", name).c_str());
}

// The folder where the relay called name writes what it saw; empty when
// not set.
inline std::filesystem::path RelayFolder(const char* name) {
  return RelayVariable("QR_TLS_OUT_", name);
}

}  // namespace quillon::test

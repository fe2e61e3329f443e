#pragma once
// Host tests only: the TLS tests' certificates (tests/relay/make_test_pki.sh),
// made once per test program, with the test root trusted by the host's
// OpenSSL through SSL_CERT_FILE, which its default trust paths honour.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quillon::test {

inline const std::filesystem::path& TestPki() {
  static TempDir dir;
  static const std::filesystem::path pki = [] {
    const std::filesystem::path folder = dir.native() / "pki";
    const std::string command = "bash '" + std::string(QR_SOURCE_DIR_NATIVE) +
                                "/tests/relay/make_test_pki.sh' '" + folder.string() +
                                "' >/dev/null";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "make_test_pki.sh failed";
    setenv("SSL_CERT_FILE", (folder / "ca.pem").c_str(), 1);
    return folder;
  }();
  return pki;
}

// The aiosmtpd relay's arguments for one TLS listener of the test root.
inline std::vector<std::string> TlsRelayArgs(const char* mode, const char* cert,
                                             const char* max_version) {
  const std::filesystem::path& pki = TestPki();
  std::vector<std::string> args = {"--tls",      mode,
                                   "--tls-cert", (pki / (std::string(cert) + ".pem")).string(),
                                   "--tls-key",  (pki / "server.key").string()};
  if (*max_version != '\0') args.insert(args.end(), {"--tls-max-version", max_version});
  return args;
}

}  // namespace quillon::test

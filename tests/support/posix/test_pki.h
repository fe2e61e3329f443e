#pragma once
// Host tests only: the TLS tests' certificates (tests/relay/make_test_pki.sh),
// with the test root trusted by the host's OpenSSL through SSL_CERT_FILE,
// which its default trust paths honour. Under ctest every case runs in a
// process of its own, so ctest makes them once per run (QR_TEST_PKI names
// that folder); a program started by hand makes its own.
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
    if (const char* made = std::getenv("QR_TEST_PKI"); made != nullptr && *made != '\0') {
      const std::filesystem::path folder = made;
      if (!std::filesystem::exists(folder / "ca.pem")) ADD_FAILURE() << "no ca.pem in " << made;
      setenv("SSL_CERT_FILE", (folder / "ca.pem").c_str(), 1);
      return folder;
    }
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

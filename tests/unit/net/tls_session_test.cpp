// The host's TLS session (OpenSSL) against the real aiosmtpd relay with a
// test root made for this run (tests/support/posix/test_pki.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/posix/relay_process.h"
#include "tests/support/posix/test_pki.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_cases.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

// Runs the client TLS session through a table of cases, each against its own relay process, and
// checks the session's buffers by hand without a socket. A table entry picks the relay's TLS mode,
// certificate and highest version, and RunTlsCase plays the client side against the relay's port.
class TlsSessionTest : public ::testing::TestWithParam<test::TlsCase> {};

TEST_P(TlsSessionTest, AgainstTheRelay) {
  const test::TlsCase& c = GetParam();
  test::TempDir scratch;
  const fs::path out = scratch.native() / "received";
  std::vector<std::string> args = {"--out", out.string(), "--lifetime", "60"};
  const auto tls = test::TlsRelayArgs(c.relay.mode, c.relay.cert, c.relay.max_version);
  args.insert(args.end(), tls.begin(), tls.end());
  test::RelayProcess relay("aiosmtpd_relay.py", args);
  test::RunTlsCase(c, relay.port());
  relay.Stop();
  // Only a case that expects no TLS failure and carries a message has a stored mail to measure.
  if (c.message_bytes > 0 && c.expected == net::TlsFailureKind::None) {
    std::error_code error;
    EXPECT_GE(fs::file_size(out / "message-1.eml", error), c.message_bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TlsSessionTest, ::testing::ValuesIn(test::TlsSessionCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TlsSessionBuffersTest, NothingHappensBeforeStartOrAfterFailure) {
  const auto session = net::CreateTlsClientSession(L"127.0.0.1", net::TlsVerification::Full);
  // Sending before Start only reports Handshaking and puts nothing in the output, so no text
  // leaves in the clear.
  EXPECT_EQ(session->Send("early"), net::TlsProgress::Handshaking);
  EXPECT_EQ(session->TakeOutput(), "");
  // A first flight of something that is not TLS at all.
  session->Start();
  EXPECT_FALSE(session->TakeOutput().empty());  // the ClientHello
  // The greeting starts with '2' (0x32), which is no TLS record type, so the first bytes already
  // fail as a protocol error.
  EXPECT_EQ(session->Receive("220 relay.example ESMTP ready\r\n"), net::TlsProgress::Failed);
  EXPECT_EQ(session->Failure().kind, net::TlsFailureKind::Protocol);
  // Empties whatever the failing Receive left behind, so the last TakeOutput shows only what was
  // added after the failure.
  session->TakeOutput();
  EXPECT_EQ(session->Send("secret"), net::TlsProgress::Failed);
  EXPECT_EQ(session->Receive("more"), net::TlsProgress::Failed);
  EXPECT_EQ(session->TakeOutput(), "");
  EXPECT_EQ(session->TakePlaintext(), "");
}

}  // namespace
}  // namespace quillon

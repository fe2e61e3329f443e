#pragma once
// What the two TLS session implementations share besides their interface.
#include <string>
#include <string_view>
#include <utility>

#include "net/tls_session.h"

namespace quillon::net {

// What both sessions keep: the host, the verification asked for, the
// progress, the failure, the plaintext not yet taken and the plaintext held
// for a renegotiation.
class TlsSessionState : public TlsSession {
 public:
  std::string TakePlaintext() override { return std::exchange(plaintext_, {}); }
  std::size_t PlaintextSize() const override { return plaintext_.size(); }
  bool HoldsPlaintext() const override { return !held_.empty(); }
  TlsProgress Progress() const override { return progress_; }
  const TlsFailure& Failure() const override { return failure_; }

 protected:
  TlsSessionState(std::wstring host, TlsVerification verification)
      : host_(std::move(host)), verification_(verification) {}

  // Records the failure with its one-line reason; the session is done.
  TlsProgress Fail(TlsFailureKind kind, const std::wstring& detail);

  std::wstring host_;
  TlsVerification verification_;
  std::string plaintext_;
  // Plaintext given to Send() during a handshake the peer started.
  std::string held_;
  TlsProgress progress_ = TlsProgress::Handshaking;
  TlsFailure failure_;
};

// Whether the first bytes a server sends in reply to a ClientHello can be
// TLS at all: a handshake or alert record of a TLS (3.x) version. A plain
// text greeting (an SMTP "220", say) fails at once instead of leaving the
// handshake waiting for a record that never completes.
bool StartsLikeTlsReply(std::string_view first_bytes);

// The detail given when it does not.
inline constexpr wchar_t kNotTlsDetail[] = L"the server did not answer in TLS";

}  // namespace quillon::net

// The user's texts for TLS failures and the first look at a server's
// reply, the same on every platform.
#include "net/tls_session_state.h"

#include "net/tls_session.h"

namespace quillon::net {

// Judges whether a server's first bytes can be TLS, and turns a failure kind into one line for the
// user. Fail() builds that line from the session's host_, stores it with the kind in failure_ and
// moves progress_ to Failed.
bool StartsLikeTlsReply(std::string_view first_bytes) {
  constexpr char kAlert = 0x15;
  constexpr char kHandshake = 0x16;
  if (first_bytes.empty()) return true;
  if (first_bytes[0] != kAlert && first_bytes[0] != kHandshake) return false;
  // One byte is not enough to rule TLS out: 0x16 alone passes, 0x16 0x03 passes, 0x16 0x02 does
  // not.
  return first_bytes.size() < 2 || first_bytes[1] == 0x03;
}

// The host appears only in the NameMismatch text. None with an empty detail gives an empty string.
std::wstring DescribeTlsFailure(TlsFailureKind kind, std::wstring_view host,
                                std::wstring_view detail) {
  std::wstring text;
  switch (kind) {
    case TlsFailureKind::None:
      break;
    case TlsFailureKind::Untrusted:
      text = L"the server's certificate is not issued by a trusted authority";
      break;
    case TlsFailureKind::NameMismatch:
      text = L"the server's certificate is not valid for ";
      text += host;
      break;
    case TlsFailureKind::Expired:
      text = L"the server's certificate has expired";
      break;
    case TlsFailureKind::NotYetValid:
      text = L"the server's certificate is not valid yet";
      break;
    case TlsFailureKind::Certificate:
      text = L"the server's certificate is not valid";
      break;
    case TlsFailureKind::Protocol:
      text = L"the TLS exchange with the server failed";
      break;
    case TlsFailureKind::System:
      text = L"TLS is not available on this system";
      break;
  }
  if (!detail.empty()) {
    text += L" (";
    text += detail;
    text += L")";
  }
  return text;
}

// Returns the new progress, so a caller can leave with "return Fail(...)".
TlsProgress TlsSessionState::Fail(TlsFailureKind kind, const std::wstring& detail) {
  failure_.kind = kind;
  failure_.reason = DescribeTlsFailure(kind, host_, detail);
  progress_ = TlsProgress::Failed;
  return progress_;
}

}  // namespace quillon::net

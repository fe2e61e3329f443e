#pragma once
// A TLS client session over byte buffers, apart from any socket: its owner
// hands it the ciphertext that arrived and writes out the ciphertext it
// makes, so the same session runs under the event-driven TCP client and in a
// test's plain loop. Windows: SChannel through SSPI; host: OpenSSL.
//
// Use: Start(), then as long as Progress() is Handshaking write TakeOutput()
// to the peer and feed what the peer sends to Receive(). Once Established,
// Send() encrypts, Receive() decrypts into TakePlaintext(). Every call may
// leave ciphertext in TakeOutput() (alerts too): write it out after each.
// The peer may start a new handshake at any time (renegotiation): Send()
// then holds its data (HoldsPlaintext()) until Receive() has finished it.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quillon::net {

enum class TlsVerification {
  // Any certificate is taken: the link is encrypted against listeners but
  // the peer is not authenticated (opportunistic security, RFC 7435).
  None,
  // The certificate must chain to a root the system trusts, be valid now
  // and name the host the session was made for.
  Full,
};

enum class TlsProgress {
  Handshaking,  // more ciphertext from the peer is needed
  Established,  // handshake (and verification) done: application data flows
  Closed,       // the peer ended the session (close_notify; ours is queued in reply)
  Failed,       // handshake, verification or record failure: see Failure()
};

// Why a session failed; the same kinds on every platform, so callers and
// tests can tell the certificate's problem from a broken handshake.
enum class TlsFailureKind {
  None,
  Untrusted,     // no chain to a trusted root (unknown or self-signed issuer)
  NameMismatch,  // the certificate does not name the host
  Expired,       // past its end date
  NotYetValid,   // before its start date
  Certificate,   // any other certificate fault (usage, signature, revoked)
  Protocol,      // handshake or record failure, alert from the peer
  System,        // the TLS library could not be set up
};

struct TlsFailure {
  TlsFailureKind kind = TlsFailureKind::None;
  // One line, for the user: says what is wrong, e.g. "the server's
  // certificate has expired"; library detail in parentheses where it helps.
  std::wstring reason;
};

class TlsSession {
 public:
  virtual ~TlsSession() = default;

  // Begins the client handshake; the first flight waits in TakeOutput().
  virtual TlsProgress Start() = 0;
  // Ciphertext from the peer, in order. Advances the handshake; after it,
  // decrypts whole records into the plaintext. A partial record is kept
  // until the rest arrives.
  virtual TlsProgress Receive(std::string_view ciphertext) = 0;
  // Encrypts application data into records (only when Established). While
  // a new handshake that the peer asked for is under way (a TLS 1.2
  // renegotiation), the data is kept and encrypted after the Receive() that
  // ends it.
  virtual TlsProgress Send(std::string_view plaintext) = 0;
  // Whether data given to Send() is kept for that handshake; give no more
  // until a later Receive() has sent it.
  virtual bool HoldsPlaintext() const = 0;
  // Queues close_notify; the session sends nothing after it.
  virtual void Shutdown() = 0;

  // Ciphertext for the peer, oldest first; the call empties it.
  virtual std::string TakeOutput() = 0;
  // Decrypted application data; the call empties it.
  virtual std::string TakePlaintext() = 0;
  virtual std::size_t PlaintextSize() const = 0;

  virtual TlsProgress Progress() const = 0;
  virtual const TlsFailure& Failure() const = 0;
  // The negotiated protocol, e.g. "TLSv1.2"; empty before the handshake.
  virtual std::wstring Protocol() const = 0;
};

// A client session for the named host (a DNS name or an IP literal; sent
// as the server name where it is a DNS name, and checked against the
// certificate under Full).
std::unique_ptr<TlsSession> CreateTlsClientSession(std::wstring_view host,
                                                   TlsVerification verification);

// The user's text for a failure kind; detail (may be empty) goes in
// parentheses. Shared by both platforms so the texts are the same.
std::wstring DescribeTlsFailure(TlsFailureKind kind, std::wstring_view host,
                                std::wstring_view detail);

}  // namespace quillon::net

// Host TLS client: OpenSSL with two memory BIOs, one for the ciphertext
// that arrived and one for the ciphertext to send, so the session never
// touches a socket. Trust comes from OpenSSL's default paths, which also
// honour SSL_CERT_FILE and SSL_CERT_DIR.
#include "net/tls_session.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <utility>

#include "net/tls_session_state.h"
#include "platform/text.h"

namespace quillon::net {
namespace {

struct SslCtxFree {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;
using SslPtr = std::unique_ptr<SSL, SslFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

bool IsIpLiteral(const std::string& host) {
  unsigned char address[16];
  return inet_pton(AF_INET, host.c_str(), address) == 1 ||
         inet_pton(AF_INET6, host.c_str(), address) == 1;
}

TlsFailureKind KindOfVerifyError(long error) {
  switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
      return TlsFailureKind::Untrusted;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return TlsFailureKind::NameMismatch;
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return TlsFailureKind::Expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return TlsFailureKind::NotYetValid;
    default:
      return TlsFailureKind::Certificate;
  }
}

// The oldest queued OpenSSL error as text; empties the queue.
std::wstring TakeLibraryError() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return {};
  const char* reason = ERR_reason_error_string(code);
  if (reason != nullptr) return platform::FromAnsi(reason);
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return platform::FromAnsi(text);
}

class OpenSslSession final : public TlsSessionState {
 public:
  OpenSslSession(std::wstring_view host, TlsVerification verification)
      : TlsSessionState(std::wstring(host), verification) {}

  TlsProgress Start() override {
    if (progress_ != TlsProgress::Handshaking || ssl_ != nullptr) return progress_;
    ERR_clear_error();
    ctx_.reset(SSL_CTX_new(TLS_client_method()));
    if (ctx_ == nullptr) return FailSystem();
    // TLS 1.0 and 1.1 are deprecated (RFC 8996).
    SSL_CTX_set_min_proto_version(ctx_.get(), TLS1_2_VERSION);
    if (verification_ == TlsVerification::Full &&
        SSL_CTX_set_default_verify_paths(ctx_.get()) != 1) {
      return FailSystem();
    }
    ssl_.reset(SSL_new(ctx_.get()));
    if (ssl_ == nullptr) return FailSystem();
    // A write that waits for a renegotiation is retried from held_, which
    // may have moved by then.
    SSL_set_mode(ssl_.get(), SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    BioPtr in(BIO_new(BIO_s_mem()));
    BioPtr out(BIO_new(BIO_s_mem()));
    if (in == nullptr || out == nullptr) return FailSystem();
    // An empty input means "more to come", not the end of the stream.
    BIO_set_mem_eof_return(in.get(), -1);
    in_ = in.get();
    out_ = out.get();
    SSL_set_bio(ssl_.get(), in.release(), out.release());

    const std::string name = platform::ToAnsi(host_);
    // Server names are DNS names only (RFC 6066 section 3).
    if (!name.empty() && !IsIpLiteral(name) &&
        SSL_set_tlsext_host_name(ssl_.get(), name.c_str()) != 1) {
      return FailSystem();
    }
    if (verification_ == TlsVerification::Full) {
      SSL_set_verify(ssl_.get(), SSL_VERIFY_PEER, nullptr);
      // Checks a DNS name or, for an IP literal, the certificate's IP addresses.
      if (SSL_set1_host(ssl_.get(), name.c_str()) != 1) return FailSystem();
    } else {
      SSL_set_verify(ssl_.get(), SSL_VERIFY_NONE, nullptr);
    }
    SSL_set_connect_state(ssl_.get());
    return Handshake();
  }

  TlsProgress Receive(std::string_view ciphertext) override {
    if (ssl_ == nullptr || progress_ == TlsProgress::Failed || progress_ == TlsProgress::Closed) {
      return progress_;
    }
    if (progress_ == TlsProgress::Handshaking && !CheckFirstBytes(ciphertext)) return progress_;
    while (!ciphertext.empty()) {
      const int chunk =
          ciphertext.size() > (1u << 30) ? (1 << 30) : static_cast<int>(ciphertext.size());
      const int written = BIO_write(in_, ciphertext.data(), chunk);
      if (written <= 0) return FailSystem();
      ciphertext.remove_prefix(static_cast<std::size_t>(written));
    }
    if (progress_ == TlsProgress::Handshaking) return Handshake();
    ReadRecords();
    // The renegotiation these records may have finished lets the held data go.
    if (progress_ == TlsProgress::Established && !held_.empty()) WriteHeld();
    return progress_;
  }

  TlsProgress Send(std::string_view plaintext) override {
    if (progress_ != TlsProgress::Established || shut_down_) return progress_;
    held_.append(plaintext);
    return WriteHeld();
  }

  void Shutdown() override {
    if (ssl_ == nullptr || shut_down_ || progress_ == TlsProgress::Failed) return;
    shut_down_ = true;
    ERR_clear_error();
    SSL_shutdown(ssl_.get());
    ERR_clear_error();
  }

  std::string TakeOutput() override {
    std::string output;
    if (out_ == nullptr) return output;
    const std::size_t pending = BIO_ctrl_pending(out_);
    output.resize(pending);
    std::size_t got = 0;
    while (got < pending) {
      const std::size_t want = pending - got;
      const int n = BIO_read(out_, output.data() + got,
                             want > (1u << 30) ? (1 << 30) : static_cast<int>(want));
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    output.resize(got);
    return output;
  }

  std::wstring Protocol() const override {
    if (ssl_ == nullptr || progress_ == TlsProgress::Handshaking) return {};
    return platform::FromAnsi(SSL_get_version(ssl_.get()));
  }

 private:
  TlsProgress Handshake() {
    ERR_clear_error();
    const int rc = SSL_do_handshake(ssl_.get());
    if (rc == 1) {
      progress_ = TlsProgress::Established;
      // Application data may have come with the last handshake flight.
      return ReadRecords();
    }
    const int error = SSL_get_error(ssl_.get(), rc);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return progress_;
    const long verify = SSL_get_verify_result(ssl_.get());
    if (verification_ == TlsVerification::Full && verify != X509_V_OK) {
      ERR_clear_error();
      const TlsFailureKind kind = KindOfVerifyError(verify);
      // Our own text says it all for the known kinds; the library's for the rest.
      const std::wstring detail = kind == TlsFailureKind::Certificate
                                      ? platform::FromAnsi(X509_verify_cert_error_string(verify))
                                      : std::wstring();
      return Fail(kind, detail);
    }
    return FailProtocol(error);
  }

  // Encrypts held_. Memory BIOs grow, so a write never waits for the
  // socket; it waits only for the peer's part of a renegotiation (WANT_READ),
  // and is then retried with the same data after the next Receive().
  TlsProgress WriteHeld() {
    if (held_.empty()) return progress_;
    ERR_clear_error();
    std::size_t written = 0;
    if (SSL_write_ex(ssl_.get(), held_.data(), held_.size(), &written) == 1) {
      held_.clear();
      return progress_;
    }
    const int error = SSL_get_error(ssl_.get(), 0);
    if (error == SSL_ERROR_WANT_READ) return progress_;
    held_.clear();
    return FailProtocol(error);
  }

  TlsProgress ReadRecords() {
    ERR_clear_error();
    char buffer[16 * 1024];
    for (;;) {
      std::size_t read = 0;
      if (SSL_read_ex(ssl_.get(), buffer, sizeof buffer, &read) == 1) {
        plaintext_.append(buffer, read);
        continue;
      }
      const int error = SSL_get_error(ssl_.get(), 0);
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return progress_;
      if (error == SSL_ERROR_ZERO_RETURN) {
        ERR_clear_error();
        Shutdown();  // answers the peer's close_notify with ours
        progress_ = TlsProgress::Closed;
        return progress_;
      }
      return FailProtocol(error);
    }
  }

  // False (and failed) when the server's first bytes cannot be TLS.
  bool CheckFirstBytes(std::string_view ciphertext) {
    if (first_bytes_.size() < 2) {
      first_bytes_.append(ciphertext.substr(0, 2 - first_bytes_.size()));
      if (!StartsLikeTlsReply(first_bytes_)) {
        Fail(TlsFailureKind::Protocol, kNotTlsDetail);
        return false;
      }
    }
    return true;
  }

  TlsProgress FailProtocol(int ssl_error) {
    std::wstring detail = TakeLibraryError();
    if (detail.empty()) detail = L"OpenSSL error " + std::to_wstring(ssl_error);
    return Fail(TlsFailureKind::Protocol, detail);
  }

  TlsProgress FailSystem() { return Fail(TlsFailureKind::System, TakeLibraryError()); }

  SslCtxPtr ctx_;
  SslPtr ssl_;
  BIO* in_ = nullptr;        // owned by ssl_
  BIO* out_ = nullptr;       // owned by ssl_
  std::string first_bytes_;  // the server's first two, for CheckFirstBytes
  bool shut_down_ = false;
};

}  // namespace

std::unique_ptr<TlsSession> CreateTlsClientSession(std::wstring_view host,
                                                   TlsVerification verification) {
  return std::make_unique<OpenSslSession>(host, verification);
}

}  // namespace quillon::net

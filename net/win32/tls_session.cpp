// Windows TLS client: SChannel through SSPI on byte buffers. SChannel is
// told to leave the certificate alone (manual validation); when the session
// must verify, the chain is built and checked here with the system's trust
// and the SSL policy for the host name, so both verdicts and texts are ours.
#include <winsock2.h>
#include <ws2tcpip.h>
//
#include <windows.h>
//
#include <subauth.h>
#include <wincrypt.h>
//
#include "net/win32/security_functions.h"
#define SCHANNEL_USE_BLACKLISTS
#include <schannel.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "net/tls_session.h"
#include "net/tls_session_state.h"
#include "platform/win32/system_error.h"

namespace quillon::net {
namespace {

constexpr ULONG kContextRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                  ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY |
                                  ISC_REQ_STREAM;
// TLS 1.0 and 1.1 are deprecated (RFC 8996); SSL never goes.
constexpr DWORD kOldProtocols =
    SP_PROT_SSL2_CLIENT | SP_PROT_SSL3_CLIENT | SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT;
constexpr char kAlertRecord = 0x15;  // TLS record content type
constexpr DWORD kCredentialFlags =
    SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;

// The system's text on one line, with the code: SSPI's codes are easier to
// look up than their texts.
std::wstring SystemText(DWORD code) {
  std::wstring result = platform::DescribeSystemError(code);
  std::replace(result.begin(), result.end(), L'\r', L' ');
  std::replace(result.begin(), result.end(), L'\n', L' ');
  while (!result.empty() && (result.back() == L' ' || result.back() == L'.')) result.pop_back();
  wchar_t hex[16];
  swprintf(hex, 16, L"0x%08lX", static_cast<unsigned long>(code));
  return result + L", " + hex;
}

class Credentials {
 public:
  explicit Credentials(const SecurityFunctionTableW* sspi) : sspi_(sspi) {}
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;
  ~Credentials() {
    if (valid_) sspi_->FreeCredentialsHandle(&handle_);
  }
  // The modern form first (Windows 10 1809 on); older systems reject it
  // and take the classic one.
  SECURITY_STATUS Acquire() {
    TLS_PARAMETERS parameters{};
    parameters.grbitDisabledProtocols = kOldProtocols;
    SCH_CREDENTIALS modern{};
    modern.dwVersion = SCH_CREDENTIALS_VERSION;
    modern.dwFlags = kCredentialFlags;
    modern.cTlsParameters = 1;
    modern.pTlsParameters = &parameters;
    SECURITY_STATUS status = AcquireWith(&modern);
    if (status == SEC_E_OK) return status;
    SCHANNEL_CRED classic{};
    classic.dwVersion = SCHANNEL_CRED_VERSION;
    classic.dwFlags = kCredentialFlags;
    classic.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    return AcquireWith(&classic);
  }
  CredHandle* get() { return &handle_; }

 private:
  SECURITY_STATUS AcquireWith(void* data) {
    TimeStamp expiry;
    const SECURITY_STATUS status = sspi_->AcquireCredentialsHandleW(
        nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, data, nullptr,
        nullptr, &handle_, &expiry);
    valid_ = status == SEC_E_OK;
    return status;
  }

  const SecurityFunctionTableW* sspi_;
  CredHandle handle_{};
  bool valid_ = false;
};

class SecurityContext {
 public:
  explicit SecurityContext(const SecurityFunctionTableW* sspi) : sspi_(sspi) {}
  SecurityContext(const SecurityContext&) = delete;
  SecurityContext& operator=(const SecurityContext&) = delete;
  ~SecurityContext() {
    if (valid_) sspi_->DeleteSecurityContext(&handle_);
  }
  bool valid() const { return valid_; }
  void set_valid() { valid_ = true; }
  CtxtHandle* get() { return &handle_; }

 private:
  const SecurityFunctionTableW* sspi_;
  CtxtHandle handle_{};
  bool valid_ = false;
};

// A token SSPI allocated for us (ISC_REQ_ALLOCATE_MEMORY).
struct ContextBuffer {
  const SecurityFunctionTableW* sspi;
  SecBuffer buffer{0, SECBUFFER_TOKEN, nullptr};
  explicit ContextBuffer(const SecurityFunctionTableW* table) : sspi(table) {}
  ContextBuffer(const ContextBuffer&) = delete;
  ContextBuffer& operator=(const ContextBuffer&) = delete;
  ~ContextBuffer() {
    if (buffer.pvBuffer != nullptr) sspi->FreeContextBuffer(buffer.pvBuffer);
  }
  std::string_view bytes() const {
    if (buffer.pvBuffer == nullptr) return {};
    return {static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer};
  }
};

struct CertificateFree {
  void operator()(const CERT_CONTEXT* certificate) const {
    CertFreeCertificateContext(certificate);
  }
};
struct ChainFree {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
using CertificatePtr = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;
using ChainPtr = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;

std::wstring ProtocolName(DWORD protocol) {
  if ((protocol & SP_PROT_TLS1_3) != 0) return L"TLSv1.3";
  if ((protocol & SP_PROT_TLS1_2) != 0) return L"TLSv1.2";
  if ((protocol & SP_PROT_TLS1_1) != 0) return L"TLSv1.1";
  if ((protocol & SP_PROT_TLS1_0) != 0) return L"TLSv1";
  return L"unknown";
}

class SchannelSession final : public TlsSessionState {
 public:
  SchannelSession(std::wstring_view host, TlsVerification verification,
                  const SecurityFunctionTableW* sspi)
      : TlsSessionState(std::wstring(host), verification),
        sspi_(sspi),
        credentials_(sspi),
        context_(sspi) {}

  TlsProgress Start() override {
    if (started_ || progress_ != TlsProgress::Handshaking) return progress_;
    started_ = true;
    if (sspi_ == nullptr) return Fail(TlsFailureKind::System, SystemText(GetLastError()));
    const SECURITY_STATUS status = credentials_.Acquire();
    if (status != SEC_E_OK) return Fail(TlsFailureKind::System, SystemText(status));
    return Handshake();
  }

  TlsProgress Receive(std::string_view ciphertext) override {
    if (!started_ || progress_ == TlsProgress::Failed || progress_ == TlsProgress::Closed) {
      return progress_;
    }
    if (progress_ == TlsProgress::Handshaking && first_bytes_.size() < 2) {
      first_bytes_.append(ciphertext.substr(0, 2 - first_bytes_.size()));
      if (!StartsLikeTlsReply(first_bytes_)) return Fail(TlsFailureKind::Protocol, kNotTlsDetail);
    }
    input_.append(ciphertext);
    if (progress_ == TlsProgress::Handshaking || renegotiating_) {
      Handshake();
      if (progress_ != TlsProgress::Established || renegotiating_) return progress_;
    }
    return Decrypt();
  }

  TlsProgress Send(std::string_view plaintext) override {
    if (progress_ != TlsProgress::Established || shut_down_) return progress_;
    // Nothing is encrypted while the peer's new handshake runs.
    if (renegotiating_) {
      held_.append(plaintext);
      return progress_;
    }
    return Encrypt(plaintext);
  }

  void Shutdown() override {
    if (!context_.valid() || shut_down_ || progress_ == TlsProgress::Failed) return;
    shut_down_ = true;
    DWORD type = SCHANNEL_SHUTDOWN;
    SecBuffer control{sizeof type, SECBUFFER_TOKEN, &type};
    SecBufferDesc control_description{SECBUFFER_VERSION, 1, &control};
    if (sspi_->ApplyControlToken(context_.get(), &control_description) != SEC_E_OK) return;
    ContextBuffer token(sspi_);
    SecBufferDesc out{SECBUFFER_VERSION, 1, &token.buffer};
    ULONG attributes = 0;
    TimeStamp expiry;
    sspi_->InitializeSecurityContextW(credentials_.get(), context_.get(), host_.data(),
                                      kContextRequest, 0, 0, nullptr, 0, nullptr, &out, &attributes,
                                      &expiry);
    output_.append(token.bytes());
  }

  std::string TakeOutput() override { return std::exchange(output_, {}); }
  std::wstring Protocol() const override { return protocol_; }

 private:
  // Runs InitializeSecurityContext over the input until it needs more
  // bytes, finishes or fails. Also serves post-handshake messages
  // (SEC_I_RENEGOTIATE from DecryptMessage, e.g. TLS 1.3 session tickets).
  TlsProgress Handshake() {
    for (;;) {
      SecBuffer in[2] = {{static_cast<ULONG>(input_.size()), SECBUFFER_TOKEN, input_.data()},
                         {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc in_description{SECBUFFER_VERSION, 2, in};
      ContextBuffer token(sspi_);
      SecBufferDesc out_description{SECBUFFER_VERSION, 1, &token.buffer};
      ULONG attributes = 0;
      TimeStamp expiry;
      const bool first = !context_.valid();
      // The first call has no input; every later one hands over what has
      // come as the token. After DecryptMessage's SEC_I_RENEGOTIATE that is
      // what it gave back as SECBUFFER_EXTRA, even when that is nothing
      // ("Recognizing a Request to Renegotiate a Connection"): Windows then
      // takes TLS 1.3's session tickets and key updates.
      const bool with_input = !first;
      const bool given_nothing = input_.empty();
      const SECURITY_STATUS status = sspi_->InitializeSecurityContextW(
          credentials_.get(), first ? nullptr : context_.get(), host_.data(),
          kContextRequest | extra_request_, 0, 0, with_input ? &in_description : nullptr, 0,
          context_.get(), &out_description, &attributes, &expiry);
      if (first && (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED)) context_.set_valid();
      // Alerts come as tokens too: they go out before the failure is reported.
      output_.append(token.bytes());
      if (renegotiating_ && given_nothing && token.bytes().empty() &&
          (status == SEC_E_INCOMPLETE_MESSAGE || status == SEC_I_CONTINUE_NEEDED)) {
        // Given nothing, SChannel wants more and sends nothing: the new
        // handshake the peer asked for cannot start here (Wine's SChannel
        // on a TLS 1.2 HelloRequest), and the send would stall.
        return Fail(TlsFailureKind::Protocol,
                    L"the server asked for a new handshake, which could not be started (" +
                        SystemText(static_cast<DWORD>(status)) + L")");
      }
      if (status == SEC_E_INCOMPLETE_MESSAGE) return progress_;
      if (status == SEC_I_INCOMPLETE_CREDENTIALS && extra_request_ == 0) {
        // The server asked for a client certificate: go on without one.
        extra_request_ = ISC_REQ_USE_SUPPLIED_CREDS;
        continue;
      }
      if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
        return Fail(TlsFailureKind::Protocol, SystemText(static_cast<DWORD>(status)));
      }
      if (with_input) {
        // What SChannel did not read belongs to the next message.
        if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0) {
          input_.erase(0, input_.size() - in[1].cbBuffer);
        } else {
          input_.clear();
        }
      }
      if (status == SEC_I_CONTINUE_NEEDED) {
        if (input_.empty()) return progress_;
        continue;
      }
      if (renegotiating_) {
        renegotiating_ = false;
        // The new keys may come with other record sizes.
        const SECURITY_STATUS sizes =
            sspi_->QueryContextAttributesW(context_.get(), SECPKG_ATTR_STREAM_SIZES, &sizes_);
        if (sizes != SEC_E_OK) return Fail(TlsFailureKind::System, SystemText(sizes));
        // As for a new connection: a new handshake may bring another
        // certificate.
        if (verification_ == TlsVerification::Full && !Verify()) return progress_;
        // What Send() kept during the new handshake goes out now.
        const std::string held = std::exchange(held_, {});
        return Encrypt(held);
      }
      return Established();
    }
  }

  // Records for the plaintext at the end of the output.
  TlsProgress Encrypt(std::string_view plaintext) {
    while (!plaintext.empty()) {
      const std::size_t piece = std::min<std::size_t>(plaintext.size(), sizes_.cbMaximumMessage);
      // Encrypted in place at the end of the output: header, data, trailer.
      const std::size_t start = output_.size();
      output_.resize(start + sizes_.cbHeader + piece + sizes_.cbTrailer);
      char* record = output_.data() + start;
      std::copy_n(plaintext.data(), piece, record + sizes_.cbHeader);
      SecBuffer buffers[4] = {
          {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record},
          {static_cast<ULONG>(piece), SECBUFFER_DATA, record + sizes_.cbHeader},
          {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, record + sizes_.cbHeader + piece},
          {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
      const SECURITY_STATUS status = sspi_->EncryptMessage(context_.get(), 0, &description, 0);
      if (status != SEC_E_OK) {
        output_.resize(start);
        return Fail(TlsFailureKind::Protocol, SystemText(static_cast<DWORD>(status)));
      }
      // The trailer may be shorter than its maximum.
      output_.resize(start + buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
      plaintext.remove_prefix(piece);
    }
    return progress_;
  }

  TlsProgress Established() {
    SECURITY_STATUS status =
        sspi_->QueryContextAttributesW(context_.get(), SECPKG_ATTR_STREAM_SIZES, &sizes_);
    if (status != SEC_E_OK) return Fail(TlsFailureKind::System, SystemText(status));
    SecPkgContext_ConnectionInfo info{};
    status = sspi_->QueryContextAttributesW(context_.get(), SECPKG_ATTR_CONNECTION_INFO, &info);
    if (status != SEC_E_OK) return Fail(TlsFailureKind::System, SystemText(status));
    protocol_ = ProtocolName(info.dwProtocol);
    // Not every SChannel honours the disabled protocols (Wine 8 offers TLS
    // 1.0 and 1.1 all the same): the floor is kept here too.
    if ((info.dwProtocol & (SP_PROT_TLS1_2 | SP_PROT_TLS1_3)) == 0) {
      return Fail(TlsFailureKind::Protocol, L"the server offers only " + protocol_);
    }
    if (verification_ == TlsVerification::Full && !Verify()) return progress_;
    progress_ = TlsProgress::Established;
    return progress_;
  }

  // The chain to a root the system trusts, checked by the SSL policy; then
  // the name. Revocation is not asked for: a relay's CRL or OCSP server may
  // be out of reach, and the send must not hang on it.
  bool Verify() {
    const CERT_CONTEXT* remote = nullptr;
    SECURITY_STATUS status =
        sspi_->QueryContextAttributesW(context_.get(), SECPKG_ATTR_REMOTE_CERT_CONTEXT, &remote);
    if (status != SEC_E_OK || remote == nullptr) {
      Fail(TlsFailureKind::Certificate, SystemText(static_cast<DWORD>(status)));
      return false;
    }
    const CertificatePtr certificate(remote);
    char server_auth[] = szOID_PKIX_KP_SERVER_AUTH;
    char* usages[] = {server_auth};
    CERT_CHAIN_PARA chain_parameters{};
    chain_parameters.cbSize = sizeof chain_parameters;
    chain_parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    chain_parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
    chain_parameters.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    const CERT_CHAIN_CONTEXT* chain_context = nullptr;
    if (!CertGetCertificateChain(nullptr, certificate.get(), nullptr, certificate->hCertStore,
                                 &chain_parameters, 0, nullptr, &chain_context)) {
      Fail(TlsFailureKind::Certificate, SystemText(GetLastError()));
      return false;
    }
    const ChainPtr chain(chain_context);
    // A chain that ends below a trusted root is refused whatever the policy
    // says of it (Wine's SSL policy without a name passes a partial chain).
    if ((chain->TrustStatus.dwErrorStatus &
         (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) != 0) {
      Fail(TlsFailureKind::Untrusted, {});
      return false;
    }
    // Trust, dates and usage first, without a name, so that the verdicts
    // come in one order everywhere (Wine's policy tests the name first).
    if (!CheckPolicy(chain.get(), certificate.get(), nullptr)) return false;
    IN_ADDR ipv4{};
    IN6_ADDR ipv6{};
    if (InetPtonW(AF_INET, host_.c_str(), &ipv4) == 1) {
      return CheckAddress(certificate.get(), &ipv4, sizeof ipv4);
    }
    if (InetPtonW(AF_INET6, host_.c_str(), &ipv6) == 1) {
      return CheckAddress(certificate.get(), &ipv6, sizeof ipv6);
    }
    return CheckPolicy(chain.get(), certificate.get(), host_.data());
  }

  // CERT_CHAIN_POLICY_SSL for a server; server_name nullptr: no name check.
  bool CheckPolicy(const CERT_CHAIN_CONTEXT* chain, const CERT_CONTEXT* certificate,
                   wchar_t* server_name) {
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl_parameters{};
    ssl_parameters.cbSize = sizeof ssl_parameters;
    ssl_parameters.dwAuthType = AUTHTYPE_SERVER;
    ssl_parameters.pwszServerName = server_name;
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl_parameters;
    CERT_CHAIN_POLICY_STATUS verdict{};
    verdict.cbSize = sizeof verdict;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &verdict)) {
      Fail(TlsFailureKind::Certificate, SystemText(GetLastError()));
      return false;
    }
    switch (static_cast<HRESULT>(verdict.dwError)) {
      case S_OK:
        return true;
      case CERT_E_UNTRUSTEDROOT:
      case CERT_E_CHAINING:
      case CERT_E_UNTRUSTEDCA:
      case CERT_E_UNTRUSTEDTESTROOT:
        Fail(TlsFailureKind::Untrusted, {});
        break;
      case CERT_E_CN_NO_MATCH:
        Fail(TlsFailureKind::NameMismatch, {});
        break;
      case CERT_E_EXPIRED:
        // The policy has one code for both ends of the validity period.
        Fail(CertVerifyTimeValidity(nullptr, certificate->pCertInfo) < 0
                 ? TlsFailureKind::NotYetValid
                 : TlsFailureKind::Expired,
             {});
        break;
      default:
        Fail(TlsFailureKind::Certificate, SystemText(verdict.dwError));
        break;
    }
    return false;
  }

  // An IP literal must be one of the certificate's IP address names
  // (RFC 6125 section 6.2.1). Checked here: not every SSL policy
  // implementation compares addresses (Wine's compares DNS names only).
  bool CheckAddress(const CERT_CONTEXT* certificate, const void* address, std::size_t size) {
    const CERT_INFO* info = certificate->pCertInfo;
    const CERT_EXTENSION* extension =
        CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
    CERT_ALT_NAME_INFO* names = nullptr;
    DWORD names_size = 0;
    bool found = false;
    if (extension != nullptr &&
        CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                            extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                            &names_size)) {
      for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
        found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
                entry.IPAddress.cbData == size &&
                std::equal(entry.IPAddress.pbData, entry.IPAddress.pbData + size,
                           static_cast<const BYTE*>(address));
      }
      LocalFree(names);
    }
    if (!found) Fail(TlsFailureKind::NameMismatch, {});
    return found;
  }

  TlsProgress Decrypt() {
    while (!input_.empty() && progress_ == TlsProgress::Established) {
      SecBuffer buffers[4] = {{static_cast<ULONG>(input_.size()), SECBUFFER_DATA, input_.data()},
                              {0, SECBUFFER_EMPTY, nullptr},
                              {0, SECBUFFER_EMPTY, nullptr},
                              {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
      const bool alert_record = input_.front() == kAlertRecord;
      SECURITY_STATUS status = sspi_->DecryptMessage(context_.get(), &description, 0, nullptr);
      if (status == SEC_E_INCOMPLETE_MESSAGE) break;
      if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED) {
        return Fail(TlsFailureKind::Protocol, SystemText(static_cast<DWORD>(status)));
      }
      // The plaintext lies inside input_: copy it before the input moves.
      const std::size_t plaintext_before = plaintext_.size();
      std::size_t extra = 0;
      for (const SecBuffer& buffer : buffers) {
        if (buffer.BufferType == SECBUFFER_DATA && buffer.pvBuffer != nullptr) {
          plaintext_.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
        } else if (buffer.BufferType == SECBUFFER_EXTRA) {
          extra = buffer.cbBuffer;
        }
      }
      input_.erase(0, input_.size() - extra);
      // Wine 8 reports the peer's close_notify as an empty SEC_E_OK where
      // Windows says SEC_I_CONTEXT_EXPIRED; a TLS 1.2 alert record that
      // decrypts without a fatal error and yields no data is that.
      if (status == SEC_E_OK && alert_record && plaintext_.size() == plaintext_before) {
        status = SEC_I_CONTEXT_EXPIRED;
      }
      if (status == SEC_I_CONTEXT_EXPIRED) {
        Shutdown();  // answers the peer's close_notify with ours
        progress_ = TlsProgress::Closed;
        break;
      }
      if (status == SEC_I_RENEGOTIATE) {
        renegotiating_ = true;
        Handshake();
        if (renegotiating_) break;  // waits for the rest of the message
      }
    }
    return progress_;
  }

  const SecurityFunctionTableW* sspi_;
  Credentials credentials_;
  SecurityContext context_;
  SecPkgContext_StreamSizes sizes_{};
  ULONG extra_request_ = 0;
  std::string input_;  // ciphertext not yet consumed
  std::string output_;
  std::string first_bytes_;  // the server's first two, checked for TLS
  std::wstring protocol_;
  bool started_ = false;
  bool renegotiating_ = false;
  bool shut_down_ = false;
};

}  // namespace

std::unique_ptr<TlsSession> CreateTlsClientSession(std::wstring_view host,
                                                   TlsVerification verification) {
  return std::make_unique<SchannelSession>(host, verification, SecurityFunctions());
}

}  // namespace quillon::net

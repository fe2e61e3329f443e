#pragma once
// Windows TLS tests only: a security function table over the system's
// (Wine's SChannel) that answers TLS 1.3's messages after the handshake as
// Windows 11's SChannel does, where Wine's never sees them (it negotiates
// TLS 1.2 with the test relays). The relay (tests/relay/tls_wire_relay.py
// --stand-ins) sends, where a TLS 1.3 relay would send a NewSessionTicket or
// a KeyUpdate, an application data record that reads "\0ticket\0" or
// "\0key_update\0"; this table turns the record into the message:
//
//  DecryptMessage: SEC_I_RENEGOTIATE. The buffers are those of any record:
//    its header, a SECBUFFER_DATA of no bytes (a handshake message is no
//    application data), its trailer, and what followed the record as
//    SECBUFFER_EXTRA.
//  InitializeSecurityContextW, given those bytes as the SECBUFFER_TOKEN
//    ("Recognizing a Request to Renegotiate a Connection"): SEC_E_OK. The
//    bytes belong to later records, so they come back whole as
//    SECBUFFER_EXTRA. A ticket leaves no token to send; a key update leaves
//    the client's own KeyUpdate record to send (here a real record of Wine's
//    SChannel that reads "\0key_update\0", which the relay counts as the
//    client's key update; Wine's SChannel cannot make an empty record).
//    Any other input, e.g. none at all, breaks that contract: answered
//    SEC_E_INVALID_TOKEN.
//
// Every such call of InitializeSecurityContextW is recorded. A test can make
// the next one fail with a status of its own (a real SEC_E_* code).
#include <windows.h>
//
#define SECURITY_WIN32
#include <security.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/win32/security_functions.h"

namespace quillon::test {

enum class PostHandshakeMessage { None, Ticket, KeyUpdate };

// What the session passed to InitializeSecurityContextW after a message.
struct PostHandshakeCall {
  PostHandshakeMessage message = PostHandshakeMessage::None;
  bool has_input = false;
  std::vector<ULONG> input_types;  // BufferType of each input buffer
  std::string token;               // the SECBUFFER_TOKEN's bytes
  std::string extra;               // what DecryptMessage gave back as SECBUFFER_EXTRA
};

class Windows11PostHandshake {
 public:
  // Puts the table in place for sessions created from now on; the
  // destructor puts the system's back.
  Windows11PostHandshake() {
    self_ = this;
    system_ = net::SecurityFunctions();
    table_ = *system_;
    table_.DecryptMessage = &Decrypt;
    table_.InitializeSecurityContextW = &Initialize;
    table_.FreeContextBuffer = &Free;
    net::UseSecurityFunctionsForTests(&table_);
  }
  ~Windows11PostHandshake() {
    net::UseSecurityFunctionsForTests(nullptr);
    self_ = nullptr;
  }
  Windows11PostHandshake(const Windows11PostHandshake&) = delete;
  Windows11PostHandshake& operator=(const Windows11PostHandshake&) = delete;

  // The next call after a message answers status (and no token).
  void FailNextWith(SECURITY_STATUS status) { failure_ = status; }
  const std::vector<PostHandshakeCall>& calls() const { return calls_; }

 private:
  static SECURITY_STATUS SEC_ENTRY Decrypt(PCtxtHandle context, PSecBufferDesc message,
                                           ULONG sequence, PULONG quality) {
    Windows11PostHandshake& self = *self_;
    const char* const input = static_cast<const char*>(message->pBuffers[0].pvBuffer);
    const ULONG input_size = message->pBuffers[0].cbBuffer;
    const SECURITY_STATUS status =
        self.system_->DecryptMessage(context, message, sequence, quality);
    if (status != SEC_E_OK) return status;
    PostHandshakeMessage kind = PostHandshakeMessage::None;
    ULONG extra = 0;
    for (ULONG i = 0; i < message->cBuffers; ++i) {
      SecBuffer& buffer = message->pBuffers[i];
      if (buffer.BufferType == SECBUFFER_EXTRA) extra = buffer.cbBuffer;
      if (buffer.BufferType != SECBUFFER_DATA || buffer.pvBuffer == nullptr) continue;
      const std::string_view data(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
      if (data == std::string_view("\0ticket\0", 8)) kind = PostHandshakeMessage::Ticket;
      if (data == std::string_view("\0key_update\0", 12)) kind = PostHandshakeMessage::KeyUpdate;
      if (kind != PostHandshakeMessage::None) buffer.cbBuffer = 0;
    }
    if (kind == PostHandshakeMessage::None) return status;
    PostHandshakeCall call;
    call.message = kind;
    call.extra.assign(input + input_size - extra, extra);
    self.calls_.push_back(std::move(call));
    self.pending_ = true;
    return SEC_I_RENEGOTIATE;
  }

  static SECURITY_STATUS SEC_ENTRY Initialize(PCredHandle credentials, PCtxtHandle context,
                                              SEC_WCHAR* target, ULONG request, ULONG reserved1,
                                              ULONG representation, PSecBufferDesc input,
                                              ULONG reserved2, PCtxtHandle new_context,
                                              PSecBufferDesc output, PULONG attributes,
                                              PTimeStamp expiry) {
    Windows11PostHandshake& self = *self_;
    if (!self.pending_) {
      return self.system_->InitializeSecurityContextW(credentials, context, target, request,
                                                      reserved1, representation, input, reserved2,
                                                      new_context, output, attributes, expiry);
    }
    self.pending_ = false;
    PostHandshakeCall& call = self.calls_.back();
    call.has_input = input != nullptr;
    if (input != nullptr) {
      for (ULONG i = 0; i < input->cBuffers; ++i) {
        call.input_types.push_back(input->pBuffers[i].BufferType);
      }
      if (input->cBuffers > 0 && input->pBuffers[0].pvBuffer != nullptr) {
        call.token.assign(static_cast<const char*>(input->pBuffers[0].pvBuffer),
                          input->pBuffers[0].cbBuffer);
      }
    }
    *attributes = request;
    if (self.failure_ != SEC_E_OK) return std::exchange(self.failure_, SEC_E_OK);
    const bool as_documented = input != nullptr && input->cBuffers == 2 &&
                               input->pBuffers[0].BufferType == SECBUFFER_TOKEN &&
                               input->pBuffers[1].BufferType == SECBUFFER_EMPTY &&
                               call.token == call.extra;
    if (!as_documented) return SEC_E_INVALID_TOKEN;
    if (!call.token.empty()) {
      input->pBuffers[1] = {static_cast<ULONG>(call.token.size()), SECBUFFER_EXTRA, nullptr};
    }
    SecBuffer& token = output->pBuffers[0];
    token = {0, SECBUFFER_TOKEN, nullptr};
    if (call.message == PostHandshakeMessage::KeyUpdate) {
      std::string record;
      const SECURITY_STATUS status = self.KeyUpdateRecord(context, record);
      if (status != SEC_E_OK) return status;
      auto copy = std::make_unique<char[]>(record.size());
      std::copy(record.begin(), record.end(), copy.get());
      token = {static_cast<ULONG>(record.size()), SECBUFFER_TOKEN, copy.get()};
      self.tokens_.push_back(std::move(copy));
    }
    return SEC_E_OK;
  }

  static SECURITY_STATUS SEC_ENTRY Free(PVOID buffer) {
    Windows11PostHandshake& self = *self_;
    const auto mine = std::find_if(self.tokens_.begin(), self.tokens_.end(),
                                   [buffer](const auto& token) { return token.get() == buffer; });
    if (mine == self.tokens_.end()) return self.system_->FreeContextBuffer(buffer);
    self.tokens_.erase(mine);
    return SEC_E_OK;
  }

  // The stand-in of the client's KeyUpdate, made by the system's SChannel
  // in the context's sequence.
  SECURITY_STATUS KeyUpdateRecord(PCtxtHandle context, std::string& record) {
    SecPkgContext_StreamSizes sizes{};
    SECURITY_STATUS status =
        system_->QueryContextAttributesW(context, SECPKG_ATTR_STREAM_SIZES, &sizes);
    if (status != SEC_E_OK) return status;
    constexpr std::string_view kStandIn("\0key_update\0", 12);
    record.assign(sizes.cbHeader + kStandIn.size() + sizes.cbTrailer, '\0');
    char* const data = record.data() + sizes.cbHeader;
    std::copy(kStandIn.begin(), kStandIn.end(), data);
    SecBuffer buffers[4] = {{sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
                            {static_cast<ULONG>(kStandIn.size()), SECBUFFER_DATA, data},
                            {sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, data + kStandIn.size()},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
    status = system_->EncryptMessage(context, 0, &description, 0);
    if (status != SEC_E_OK) return status;
    record.resize(buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
    return SEC_E_OK;
  }

  static inline Windows11PostHandshake* self_ = nullptr;
  const SecurityFunctionTableW* system_ = nullptr;
  SecurityFunctionTableW table_{};
  bool pending_ = false;
  SECURITY_STATUS failure_ = SEC_E_OK;
  std::vector<PostHandshakeCall> calls_;
  std::vector<std::unique_ptr<char[]>> tokens_;
};

}  // namespace quillon::test

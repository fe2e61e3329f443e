#pragma once
// SMTPEMail: one mail (relay, account, addresses, subject, body,
// attachments) and its send. SendEmail checks the values, prepares the MIME
// message as a stream (attachments opened, size known), connects through the
// window's TCP client and pumps window events until the SMTP conversation has
// ended or the time limit has passed; the message is read and encoded while
// the socket drains. The outcome is read from success and FinalResponse.
// EmailTls says how the link is protected: STARTTLS when offered (auto),
// STARTTLS with a verified certificate (required), TLS from the first byte
// (implicit) or never (off). A TLS failure ends the send with "SMTP:" and
// its reason in FinalResponse, before the account or the message is sent;
// under auto a failed handshake, one left unanswered for
// kOpportunisticHandshakeLimit, or a refused STARTTLS (but 454) instead
// starts the send over once, in the clear, on a new connection. The send
// starts over from its own wait, never from inside an event of the
// connection it replaces.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mail/mail_error.h"
#include "mail/mail_fields.h"
#include "mail/mime_stream.h"
#include "mail/progress_deadline.h"
#include "mail/send_progress.h"
#include "mail/smtp_conversation.h"
#include "net/tcp_client.h"
#include "platform/clock.h"
#include "platform/event_loop.h"

namespace quillon {

// What a send waits on and reads the time from. Tests give their own.
struct MailServices {
  platform::EventLoop* loop = nullptr;
  const platform::Clock* clock = nullptr;
  // The "Date: " header's zone offset; by default CTimeZone's Offset.
  std::function<std::wstring()> zone_offset;
  // Told how far the message has gone; none: nothing is shown.
  SendProgress* progress = nullptr;
  // Opens the attachments; by default the file system's shared read.
  AttachmentOpener open_attachment = nullptr;
  // Told, in one line, what the session log should keep of a send (TLS
  // that could not be used, and why); none: nothing is kept.
  std::function<void(const std::wstring&)> note = nullptr;

  static MailServices System();
};

// SMTPEMail: one mail to the relay and its send.
class SMTPEMail final : private net::TcpClientEvents, private SmtpLink {
 public:
  // Under auto, how long the TLS handshake may go without an answer (the
  // relay's first reply inside TLS) before the send starts over in the
  // clear. Half the time limit: the clear connection still has the rest.
  static constexpr std::chrono::seconds kOpportunisticHandshakeLimit{30};

  // Winsock1 is the window's TCP client; when it could not be made, its
  // error number ends up in FinalResponse.
  explicit SMTPEMail(const net::TcpClientCreation& Winsock1,
                     MailServices services = MailServices::System());
  ~SMTPEMail() override;
  SMTPEMail(const SMTPEMail&) = delete;
  SMTPEMail& operator=(const SMTPEMail&) = delete;

  const std::wstring& FinalResponse() const { return fields_.FinalResponse; }
  bool success() const { return fields_.success; }
  void EmailHeader(std::wstring value) { fields_.EmailHeader = std::move(value); }
  const std::wstring& EmailHeader() const { return fields_.EmailHeader; }
  // Sets TraceFlag, which nothing reads: no trace is kept.
  void Trace() { fields_.TraceFlag = true; }
  void Authentication(bool value) { fields_.Authentication = value; }
  bool Authentication() const { return fields_.Authentication; }
  void AuthName(std::wstring value) { fields_.AuthName = std::move(value); }
  const std::wstring& AuthName() const { return fields_.AuthName; }
  void AuthPW(std::wstring value) { fields_.AuthPW = std::move(value); }
  const std::wstring& AuthPW() const { return fields_.AuthPW; }
  void AddCC(std::wstring address) { fields_.CCList.push_back(std::move(address)); }
  void EmailPort(std::int32_t value) { fields_.EmailPort = value; }
  std::int32_t EmailPort() const { return fields_.EmailPort; }
  void EmailHost(std::wstring value) { fields_.EmailHost = std::move(value); }
  const std::wstring& EmailHost() const { return fields_.EmailHost; }
  void EmailTo(std::wstring value) { fields_.EmailTo = std::move(value); }
  const std::wstring& EmailTo() const { return fields_.EmailTo; }
  void EmailFrom(std::wstring value) { fields_.EmailFrom = std::move(value); }
  const std::wstring& EmailFrom() const { return fields_.EmailFrom; }
  void EmailSubject(std::wstring value) { fields_.EmailSubject = std::move(value); }
  const std::wstring& EmailSubject() const { return fields_.EmailSubject; }
  void EmailMessage(std::wstring value) { fields_.EmailMessage = std::move(value); }
  const std::wstring& EmailMessage() const { return fields_.EmailMessage; }
  void AddAttachment(std::wstring path) { fields_.AttachmentList.push_back(std::move(path)); }
  void EmailTls(RelayTls value) { fields_.EmailTls = value; }
  RelayTls EmailTls() const { return fields_.EmailTls; }

  // One send. Throws MailError, before anything is built or sent, when a
  // required value is missing; otherwise returns when the conversation has
  // ended, the connection failed or the time limit passed.
  void SendEmail();

  // For tests and diagnostics: the state the send left behind.
  const MailFields& Fields() const { return fields_; }

 private:
  // TCP client events.
  void OnConnect() override {}
  void OnDataArrival(std::int64_t bytes_total) override;
  void OnClose() override {}
  void OnError(std::int32_t number, const std::wstring& description) override;
  // The conversation's link to the relay.
  void SendBytes(std::string_view bytes) override;
  void SendMessageData() override;
  void CloseConnection() override;
  bool StartTls(net::TlsVerification verification) override;
  void TlsUnavailable(const std::wstring& reason) override;

  void BuildMessage();
  void ValidateFields() const;
  void Wait();
  // The connection is given up for TLS's sake; Wait starts the send over.
  void StartOverInTheClear(const std::wstring& reason);
  // From Wait only: the new connection and the clear conversation.
  void StartOver();
  // The share of the message handed to the network, 0 to 100.
  int MessagePercent() const;

  MailFields fields_;
  net::TcpClient* wSock_;  // the TCP connection to the relay (Winsock1), not owned
  MailServices services_;
  SmtpConversation conversation_{fields_, *this};
  // The message of the send under way, until the relay asks for it.
  std::unique_ptr<MimeMessageStream> message_;
  // Where the message starts in the client's count of bytes sent, once it
  // has been handed over, and how many bytes it makes with its end of data.
  std::optional<std::uint64_t> data_origin_;
  std::uint64_t data_size_ = 0;
  // Set while a send waits: the time limit that progress pushes back.
  ProgressDeadline* deadline_ = nullptr;
  // When the handshake of the latest StartTls began.
  std::chrono::steady_clock::time_point handshake_began_{};
  // Why the send is to start over in the clear, once the wait gets to it.
  std::optional<std::wstring> start_over_reason_;
};

}  // namespace quillon

#pragma once
// The reply-driven half of the mail object: one command per relay reply,
// from the greeting to QUIT, reporting through success and FinalResponse.
// With TLS by STARTTLS (RFC 3207) the conversation has one more state: the
// reply to STARTTLS awaited (ConversationState::StartTlsReply). After the handshake it greets again
// and learns the relay's extensions anew; nothing said before counts.
#include <cstdint>
#include <string>
#include <string_view>

#include "mail/mail_fields.h"
#include "mail/smtp_reply.h"
#include "net/tls_session.h"

namespace quillon {

// Where the conversation's commands go.
class SmtpLink {
 public:
  virtual ~SmtpLink() = default;
  // Bytes for the relay, in order after earlier ones.
  virtual void SendBytes(std::string_view bytes) = 0;
  // The message after the relay's "354": each line that begins with "."
  // with a second one, then the empty line after its final CR LF and
  // CR LF "." CR LF.
  virtual void SendMessageData() = 0;
  virtual void CloseConnection() = 0;
  // TLS on the link from here on, for the relay host; commands sent after
  // this wait for the handshake. A failure closes the link with the reason;
  // false when it failed at once: nothing more may be sent on this link.
  virtual bool StartTls(net::TlsVerification verification) = 0;
  // Opportunistic TLS cannot be had (the relay refused STARTTLS): this
  // conversation ends here, and once it has returned the send starts over
  // in the clear on a new connection; reason says why.
  virtual void TlsUnavailable(const std::wstring& reason) = 0;
};

class SmtpConversation {
 public:
  SmtpConversation(MailFields& fields, SmtpLink& link) : fields_(fields), link_(link) {}

  // A new send: state 2 (awaiting the greeting), first CC entry next. With
  // implicit TLS the link is encrypted from the first byte. in_the_clear:
  // the conversation of RelayTls off, whatever the mail object's setting (the
  // second connection after opportunistic TLS failed).
  void Start(bool in_the_clear = false);
  // Everything read from the relay in one go. Acts once a whole reply has
  // arrived; the bytes after it in the same batch are dropped, except after
  // the reply to STARTTLS, where they end the send. True when the
  // conversation acted on a reply (its state changed, or it sent, closed or
  // turned to TLS): the only sign of progress a relay can give. A reply it
  // ignores (a 250 during AUTH, a 334 outside it) is none, or a relay could
  // hold the send open for ever.
  bool OnBytes(std::string_view bytes);
  // Acts on one whole reply.
  void HandleReply(std::string_view reply);
  // The conversation has closed the connection; nothing more is handled.
  bool Closed() const { return closed_; }
  // TLS was started on the link (STARTTLS accepted, or implicit).
  bool TlsStarted() const { return tls_started_; }
  // Under auto, STARTTLS was accepted and nothing has come inside TLS yet:
  // a failure now is the handshake's, and the send may start over in the
  // clear (RFC 7435 3: no worse than without TLS).
  bool OpportunisticHandshakeUnderWay() const {
    return mode_ == RelayTls::Auto && awaiting_handshake_;
  }

  // Whether an EHLO reply lists the STARTTLS extension (its lines after the
  // first, keyword in any case).
  static bool OffersStartTls(std::string_view ehlo_reply);

  // The greeting's argument: the sender's domain, else the relay host after
  // its first dot, else the whole host name.
  static std::wstring GreetingDomain(const std::wstring& from, const std::wstring& host);

 private:
  void OnPositiveReply(std::string_view reply);
  // The EHLO reply: STARTTLS first when it is to be used, then AUTH LOGIN
  // or, without authentication, MAIL FROM.
  void OnExtensions(std::string_view reply);
  void AfterExtensions();
  // The reply to STARTTLS; false: the usual rules apply to it.
  bool OnStartTlsReply(std::string_view reply);
  void Greet();
  // Ends the send before anything of the account or the message was sent:
  // the reason in FinalResponse, then QUIT (state 12).
  void Refuse(const std::wstring& reason);
  void OnChallenge();
  void SendLine(std::wstring_view text);
  void Send(std::string_view bytes);
  void Close();
  bool HasCcEntry(std::int32_t index) const;

  MailFields& fields_;
  SmtpLink& link_;
  SmtpReplyFramer framer_;
  // The RelayTls this send follows.
  RelayTls mode_ = RelayTls::Auto;
  bool closed_ = false;
  bool tls_started_ = false;
  bool awaiting_handshake_ = false;
  // QUIT went out after the relay took the message: a later 250 asks for nothing.
  bool quit_sent_ = false;
  // Counts what the conversation did on the link, so OnBytes can tell a
  // reply acted on from one ignored.
  std::uint64_t actions_ = 0;
};

}  // namespace quillon

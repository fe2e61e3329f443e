#pragma once
// The reply-driven half of the mail object: one command per relay reply,
// from the greeting to QUIT, reporting through success and FinalResponse.
#include <string>
#include <string_view>

#include "mail/mail_fields.h"
#include "mail/smtp_reply.h"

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
};

class SmtpConversation {
 public:
  SmtpConversation(MailFields& fields, SmtpLink& link) : fields_(fields), link_(link) {}

  // A new send: state 2 (awaiting the greeting), first CC entry next.
  void Start();
  // Everything read from the relay in one go. Acts once a whole reply has
  // arrived; the bytes after it in the same batch are dropped.
  void OnBytes(std::string_view bytes);
  // Acts on one whole reply.
  void HandleReply(std::string_view reply);
  // The conversation has closed the connection; nothing more is handled.
  bool Closed() const { return closed_; }

  // The greeting's argument: the sender's domain, else the relay host after
  // its first dot, else the whole host name.
  static std::wstring GreetingDomain(const std::wstring& from, const std::wstring& host);

 private:
  void OnPositiveReply();
  void OnChallenge();
  void SendLine(std::wstring_view text);
  void Close();
  bool HasCcEntry(std::int32_t index) const;

  MailFields& fields_;
  SmtpLink& link_;
  SmtpReplyFramer framer_;
  bool closed_ = false;
};

}  // namespace quillon

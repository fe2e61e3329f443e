#pragma once
// The state of one mail object, in the order the object lists it. The
// conversation and the builder work on it; SMTPEMail owns it.
#include <cstdint>
#include <string>
#include <vector>

#include "mail/relay_tls.h"

namespace quillon {

// The conversation's states by what each awaits; the numbers are the ones
// the mail object has always shown (0 before the first send).
enum class ConversationState : std::int32_t {
  Idle = 0,
  Greeting = 2,        // the relay's 220; then HELO or EHLO
  MailFrom = 3,        // the go-ahead for MAIL FROM
  RcptTo = 4,          // the reply to MAIL FROM; then the main recipient
  RcptCc = 5,          // the reply to a RCPT TO while CC entries are left
  Data = 6,            // the reply to the last RCPT TO; then DATA
  Message = 7,         // the 354; then the message
  MessageSent = 8,     // the reply to the message; then QUIT
  Extensions = 9,      // the reply to EHLO
  AuthUser = 10,       // the challenge for the user name
  AuthPassword = 11,   // the challenge for the password
  Quitting = 12,       // after a refusal: the reply to QUIT
  StartTlsReply = 13,  // the reply to STARTTLS
};

struct MailFields {
  ConversationState SmtpState = ConversationState::Idle;
  std::vector<std::wstring> AttachmentList;
  std::vector<std::wstring> CCList;
  std::wstring EmailHost;
  std::int32_t EmailPort = 25;
  std::wstring EmailTo;
  std::wstring EmailFrom;
  std::wstring EmailSubject;
  std::wstring EmailMessage;
  std::wstring EmailHeader;
  std::int32_t BoundaryCount = 0;
  // Position of the next CC recipient to name; the first entry is 1.
  std::int32_t CCIndex = 0;
  bool Authentication = false;
  std::wstring AuthName;
  std::wstring AuthPW;
  bool TraceFlag = false;  // set by Trace(); nothing reads it
  bool success = false;
  std::wstring FinalResponse;
  // How the link to the relay is protected (the RelayTls setting).
  RelayTls EmailTls = RelayTls::Auto;
};

}  // namespace quillon

#include "mail/smtp_conversation.h"

#include "mail/mail_text.h"
#include "platform/text.h"
#include "util/base64.h"

namespace quillon {
namespace {

bool IsPositive(std::string_view code) {
  return code == "250" || code == "220" || code == "354" || code == "235";
}

}  // namespace

void SmtpConversation::Start() {
  fields_.SmtpState = 2;
  fields_.CCIndex = 1;
  framer_.Reset();
  closed_ = false;
}

void SmtpConversation::OnBytes(std::string_view bytes) {
  if (closed_) return;
  switch (framer_.Append(bytes)) {
    case SmtpReplyFramer::Status::Incomplete:
      return;
    case SmtpReplyFramer::Status::Complete:
      HandleReply(framer_.TakeReply());
      return;
    case SmtpReplyFramer::Status::TooLong:
      // No reply at all: handled as an unexpected one.
      framer_.Reset();
      HandleReply({});
      return;
  }
}

void SmtpConversation::HandleReply(std::string_view reply) {
  if (closed_) return;
  const std::string_view code = ReplyCode(reply);
  if (IsPositive(code)) {
    OnPositiveReply();
  } else if (code == "334") {
    if (fields_.SmtpState == 10 || fields_.SmtpState == 11) OnChallenge();
  } else if (code == "553" || code == "554") {
    fields_.FinalResponse = platform::FromAnsi(reply);
    fields_.SmtpState = 12;
    SendLine(L"QUIT");
  } else if (code == "221") {
    Close();
  } else if (code == "530") {
    Close();
    fields_.FinalResponse = platform::FromAnsi(reply);
  } else {
    Close();
    fields_.SmtpState = 8;
  }
}

void SmtpConversation::OnPositiveReply() {
  auto& f = fields_;
  switch (f.SmtpState) {
    case 2: {
      const std::wstring domain = OneLine(GreetingDomain(f.EmailFrom, f.EmailHost));
      if (f.Authentication) {
        SendLine(L"EHLO " + domain);
        f.SmtpState = 9;
      } else {
        SendLine(L"HELO " + domain);
        f.SmtpState = 3;
      }
      return;
    }
    case 3:
      SendLine(L"MAIL FROM: " + TrimSpaces(OneLine(f.EmailFrom)));
      f.SmtpState = 4;
      return;
    case 4:
      SendLine(L"RCPT TO: " + TrimSpaces(OneLine(f.EmailTo)));
      f.SmtpState = HasCcEntry(f.CCIndex) ? 5 : 6;
      return;
    case 5:
      if (HasCcEntry(f.CCIndex)) {
        SendLine(L"RCPT TO: " +
                 TrimSpaces(OneLine(f.CCList[static_cast<std::size_t>(f.CCIndex - 1)])));
        ++f.CCIndex;
        f.SmtpState = HasCcEntry(f.CCIndex) ? 5 : 6;
        return;
      }
      [[fallthrough]];
    case 6:
      SendLine(L"DATA");
      f.SmtpState = 7;
      return;
    case 7:
      f.SmtpState = 8;
      link_.SendMessageData();
      return;
    case 8:
      SendLine(L"QUIT");
      f.success = true;
      return;
    case 9:
      SendLine(L"AUTH LOGIN");
      f.SmtpState = 10;
      return;
    default:
      // 10, 11, 12: the rest of a reply already answered, or a reply to QUIT.
      return;
  }
}

void SmtpConversation::OnChallenge() {
  // Answered by state, not by the decoded prompt: relays word their prompts
  // differently ("Username:", "User Name:"), but the order never changes.
  auto& f = fields_;
  const bool user = f.SmtpState == 10;
  const std::string answer = Base64Encode(platform::ToAnsi(user ? f.AuthName : f.AuthPW));
  f.SmtpState = user ? 11 : 3;
  link_.SendBytes(answer + "\r\n");
}

void SmtpConversation::SendLine(std::wstring_view text) {
  link_.SendBytes(platform::ToAnsi(text) + "\r\n");
}

void SmtpConversation::Close() {
  closed_ = true;
  framer_.Reset();
  link_.CloseConnection();
}

bool SmtpConversation::HasCcEntry(std::int32_t index) const {
  return index >= 1 && static_cast<std::size_t>(index) <= fields_.CCList.size();
}

std::wstring SmtpConversation::GreetingDomain(const std::wstring& from, const std::wstring& host) {
  if (const auto at = from.find(L'@'); at != std::wstring::npos) return from.substr(at + 1);
  if (const auto dot = host.find(L'.'); dot != std::wstring::npos) return host.substr(dot + 1);
  return host;
}

}  // namespace quillon

#include "mail/smtp_conversation.h"

#include "mail/mail_text.h"
#include "platform/text.h"
#include "util/base64.h"

namespace quillon {
namespace {

bool IsPositive(std::string_view code) {
  return code == "250" || code == "220" || code == "354" || code == "235";
}

bool EqualsIgnoringCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch =
        text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
    if (ch != upper[i]) return false;
  }
  return true;
}

// The reply's first line without its CR LF, for a one-line reason.
std::wstring FirstLine(std::string_view reply) {
  return platform::FromAnsi(reply.substr(0, reply.find("\r\n")));
}

}  // namespace

void SmtpConversation::Start(bool in_the_clear) {
  fields_.SmtpState = ConversationState::Greeting;
  fields_.CCIndex = 1;
  framer_.Reset();
  mode_ = in_the_clear ? RelayTls::Off : fields_.EmailTls;
  closed_ = false;
  tls_started_ = mode_ == RelayTls::Implicit;
  awaiting_handshake_ = false;
  quit_sent_ = false;
}

bool SmtpConversation::OnBytes(std::string_view bytes) {
  if (closed_) return false;
  // Only decrypted bytes arrive once TLS is on: the handshake is done.
  if (!bytes.empty()) awaiting_handshake_ = false;
  switch (framer_.Append(bytes)) {
    case SmtpReplyFramer::Status::Incomplete:
      return false;
    case SmtpReplyFramer::Status::Complete: {
      if (fields_.SmtpState == ConversationState::StartTlsReply && framer_.HasBytesAfterReply()) {
        // Bytes behind the go-ahead would be read as if they had come
        // inside TLS: someone on the path put them there (RFC 3207 5).
        framer_.Reset();
        fields_.FinalResponse = L"SMTP:the relay sent data after its reply to STARTTLS";
        Close();
        return true;
      }
      const ConversationState state = fields_.SmtpState;
      const std::uint64_t actions = actions_;
      HandleReply(framer_.TakeReply());
      return fields_.SmtpState != state || actions_ != actions;
    }
    case SmtpReplyFramer::Status::TooLong:
      // No reply at all: handled as an unexpected one, which closes.
      framer_.Reset();
      HandleReply({});
      return false;
  }
  return false;
}

void SmtpConversation::HandleReply(std::string_view reply) {
  if (closed_) return;
  if (fields_.SmtpState == ConversationState::StartTlsReply && OnStartTlsReply(reply)) return;
  const std::string_view code = ReplyCode(reply);
  if (IsPositive(code)) {
    OnPositiveReply(reply);
  } else if (code == "334") {
    if (fields_.SmtpState == ConversationState::AuthUser ||
        fields_.SmtpState == ConversationState::AuthPassword)
      OnChallenge();
  } else if (code == "553" || code == "554") {
    fields_.FinalResponse = platform::FromAnsi(reply);
    fields_.SmtpState = ConversationState::Quitting;
    SendLine(L"QUIT");
  } else if (code == "221") {
    Close();
  } else if (code == "530") {
    Close();
    fields_.FinalResponse = platform::FromAnsi(reply);
  } else {
    Close();
    fields_.SmtpState = ConversationState::MessageSent;
  }
}

void SmtpConversation::OnPositiveReply(std::string_view reply) {
  auto& f = fields_;
  switch (f.SmtpState) {
    case ConversationState::Greeting:
      Greet();
      return;
    case ConversationState::MailFrom:
      SendLine(L"MAIL FROM: " + TrimSpaces(OneLine(f.EmailFrom)));
      f.SmtpState = ConversationState::RcptTo;
      return;
    case ConversationState::RcptTo:
      SendLine(L"RCPT TO: " + TrimSpaces(OneLine(f.EmailTo)));
      f.SmtpState = HasCcEntry(f.CCIndex) ? ConversationState::RcptCc : ConversationState::Data;
      return;
    case ConversationState::RcptCc:
      if (HasCcEntry(f.CCIndex)) {
        SendLine(L"RCPT TO: " +
                 TrimSpaces(OneLine(f.CCList[static_cast<std::size_t>(f.CCIndex - 1)])));
        ++f.CCIndex;
        f.SmtpState = HasCcEntry(f.CCIndex) ? ConversationState::RcptCc : ConversationState::Data;
        return;
      }
      [[fallthrough]];
    case ConversationState::Data:
      SendLine(L"DATA");
      f.SmtpState = ConversationState::Message;
      return;
    case ConversationState::Message:
      f.SmtpState = ConversationState::MessageSent;
      ++actions_;
      link_.SendMessageData();
      return;
    case ConversationState::MessageSent:
      // QUIT once: answering every later 250 with another would let a
      // relay hold the send open.
      if (quit_sent_) return;
      quit_sent_ = true;
      SendLine(L"QUIT");
      f.success = true;
      return;
    case ConversationState::Extensions:
      OnExtensions(reply);
      return;
    default:
      // AuthUser, AuthPassword, Quitting: the rest of a reply already
      // answered, or a reply to QUIT.
      return;
  }
}

void SmtpConversation::Greet() {
  auto& f = fields_;
  const std::wstring domain = OneLine(GreetingDomain(f.EmailFrom, f.EmailHost));
  // Only EHLO learns whether the relay offers STARTTLS, which "required"
  // must know even when no account is sent; the greeting after STARTTLS is
  // the same as the one before it.
  const bool extended = f.Authentication || mode_ == RelayTls::Required;
  if (extended) {
    SendLine(L"EHLO " + domain);
    f.SmtpState = ConversationState::Extensions;
  } else {
    SendLine(L"HELO " + domain);
    f.SmtpState = ConversationState::MailFrom;
  }
}

void SmtpConversation::OnExtensions(std::string_view reply) {
  const RelayTls mode = mode_;
  if (!tls_started_ && mode != RelayTls::Off) {
    if (OffersStartTls(reply)) {
      SendLine(L"STARTTLS");
      fields_.SmtpState = ConversationState::StartTlsReply;
      return;
    }
    if (mode == RelayTls::Required) {
      Refuse(L"the relay does not offer TLS (STARTTLS)");
      return;
    }
  }
  AfterExtensions();
}

void SmtpConversation::AfterExtensions() {
  if (fields_.Authentication) {
    SendLine(L"AUTH LOGIN");
    fields_.SmtpState = ConversationState::AuthUser;
  } else {
    SendLine(L"MAIL FROM: " + TrimSpaces(OneLine(fields_.EmailFrom)));
    fields_.SmtpState = ConversationState::RcptTo;
  }
}

bool SmtpConversation::OnStartTlsReply(std::string_view reply) {
  const std::string_view code = ReplyCode(reply);
  const RelayTls mode = mode_;
  if (code == "220") {
    tls_started_ = true;
    awaiting_handshake_ = true;
    ++actions_;
    // A handshake that failed at once has closed the link; under auto the
    // send starts over once this returns, and nothing may go out before
    // the new connection's greeting.
    if (!link_.StartTls(mode == RelayTls::Auto ? net::TlsVerification::None
                                               : net::TlsVerification::Full)) {
      closed_ = true;
      framer_.Reset();
      return true;
    }
    // The extensions offered in the clear may have been forged: ask again.
    Greet();
    return true;
  }
  if (mode == RelayTls::Required) {
    Refuse(L"the relay refused STARTTLS (" + FirstLine(reply) + L")");
    return true;
  }
  if (code == "454") {
    // TLS not available for now. Going on in the clear gives away nothing
    // that "auto" protects: whoever can forge this reply can as well strip
    // STARTTLS from the EHLO reply, and auto only guards against listening
    // (RFC 7435). No TLS was started, so the EHLO reply still holds.
    AfterExtensions();
    return true;
  }
  // Any other refusal under auto: this relay's STARTTLS is broken, not busy.
  // The plain conversation would have delivered, so it runs anew, on a new
  // connection; this one says nothing more.
  closed_ = true;
  framer_.Reset();
  ++actions_;
  link_.TlsUnavailable(L"the relay refused STARTTLS (" + FirstLine(reply) + L")");
  return true;
}

void SmtpConversation::Refuse(const std::wstring& reason) {
  fields_.FinalResponse = L"SMTP:" + reason;
  fields_.SmtpState = ConversationState::Quitting;
  SendLine(L"QUIT");
}

bool SmtpConversation::OffersStartTls(std::string_view ehlo_reply) {
  // The first line names the relay; each later one is "250-" or "250 ", a
  // keyword and maybe parameters.
  std::size_t at = ehlo_reply.find("\r\n");
  while (at != std::string_view::npos && at + 2 < ehlo_reply.size()) {
    const std::size_t start = at + 2;
    at = ehlo_reply.find("\r\n", start);
    const std::string_view line = ehlo_reply.substr(
        start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (line.size() < 4) continue;
    const std::string_view rest = line.substr(4);
    if (EqualsIgnoringCase(rest.substr(0, rest.find(' ')), "STARTTLS")) return true;
  }
  return false;
}

void SmtpConversation::OnChallenge() {
  // Answered by state, not by the decoded prompt: relays word their prompts
  // differently ("Username:", "User Name:"), but the order never changes.
  auto& f = fields_;
  const bool user = f.SmtpState == ConversationState::AuthUser;
  const std::string answer = Base64Encode(platform::ToAnsi(user ? f.AuthName : f.AuthPW));
  f.SmtpState = user ? ConversationState::AuthPassword : ConversationState::MailFrom;
  Send(answer + "\r\n");
}

void SmtpConversation::SendLine(std::wstring_view text) { Send(platform::ToAnsi(text) + "\r\n"); }

void SmtpConversation::Send(std::string_view bytes) {
  ++actions_;
  link_.SendBytes(bytes);
}

void SmtpConversation::Close() {
  ++actions_;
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

// libFuzzer: relay bytes in, commands out. The input is cut into reads at
// every 0xFF byte; its first byte picks the state, the TLS mode and the
// authentication.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mail/smtp_conversation.h"

namespace {

struct CountingLink final : quillon::SmtpLink {
  std::size_t sent = 0;
  bool closed = false;
  void SendBytes(std::string_view bytes) override { sent += bytes.size(); }
  void SendMessageData() override { sent += 1; }
  bool StartTls(quillon::net::TlsVerification) override {
    sent += 1;
    return true;
  }
  void TlsUnavailable(const std::wstring&) override { sent += 1; }
  void CloseConnection() override {
    if (closed) std::abort();  // closed twice: the handler ran after closing
    closed = true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  quillon::MailFields fields;
  fields.EmailHost = L"relay.example";
  fields.EmailFrom = L"a@b.example";
  fields.EmailTo = L"c@d.example";
  fields.CCList = {L"e@f.example", L"g@h.example"};
  fields.AuthName = L"user";
  fields.AuthPW = L"password";
  fields.Authentication = (data[0] & 0x80) != 0;
  fields.EmailTls = static_cast<quillon::RelayTls>((data[0] >> 4) & 0x03);
  CountingLink link;
  quillon::SmtpConversation conversation(fields, link);
  conversation.Start();
  if ((data[0] & 0x0F) <= 13)
    fields.SmtpState = static_cast<quillon::ConversationState>(data[0] & 0x0F);
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t replies = 0;
  for (std::size_t start = 0; start <= input.size();) {
    auto end = input.find('\xFF', start);
    if (end == std::string_view::npos) end = input.size();
    conversation.OnBytes(input.substr(start, end - start));
    ++replies;
    start = end + 1;
  }
  // Commands out are bounded by the replies in: one command (or the
  // message's hand-over, or TLS and a greeting) per reply at most.
  const std::size_t bound = replies * 256;
  if (link.sent > bound) std::abort();
  const int state = static_cast<int>(fields.SmtpState);
  if (state < 2 && state != (data[0] & 0x0F)) std::abort();
  return 0;
}

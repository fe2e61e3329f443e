#pragma once
// What follows the relay's "354": the message as the TCP client pulls it,
// with a second "." before every line that begins with one (RFC 5321 4.5.2),
// then the empty line after the message's final CR LF and CR LF "." CR LF.
// The message comes in pieces, so a line's start may lie in the piece after
// its CR LF: the last two bytes of each piece are kept for the next.
#include <cstdint>
#include <memory>
#include <string>

#include "mail/mime_stream.h"
#include "net/tcp_client.h"

namespace quillon {

class SmtpDataSource final : public net::TcpSendSource {
 public:
  static constexpr std::string_view kEndOfData = "\r\n\r\n.\r\n";

  explicit SmtpDataSource(std::unique_ptr<MimeMessageStream> message)
      : message_(std::move(message)) {}

  Status Pull(std::string& out) override;
  std::int32_t FailureNumber() const override;
  std::wstring FailureText() const override;

  // Doubles the dots that begin a line in out[from...]; before holds the
  // two bytes that came before out[from] and is moved on.
  static void DoubleLeadingDots(std::string& out, std::size_t from, char (&before)[2]);

 private:
  std::unique_ptr<MimeMessageStream> message_;
  // The message's start counts as a line start.
  char before_[2] = {'\r', '\n'};
  bool ended_ = false;
};

}  // namespace quillon

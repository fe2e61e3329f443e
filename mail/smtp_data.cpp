#include "mail/smtp_data.h"

#include <cstring>

namespace quillon {

net::TcpSendSource::Status SmtpDataSource::Pull(std::string& out) {
  if (ended_) return Status::End;
  const std::size_t from = out.size();
  const auto status = message_ ? message_->Next(out) : MimeMessageStream::Status::End;
  if (status == MimeMessageStream::Status::Failed) return Status::Failed;
  DoubleLeadingDots(out, from, before_);
  if (status == MimeMessageStream::Status::More) return Status::More;
  out += kEndOfData;
  ended_ = true;
  message_.reset();  // its files are closed now
  return Status::End;
}

void SmtpDataSource::DoubleLeadingDots(std::string& out, std::size_t from, char (&before)[2]) {
  // Lines are searched by their rare first byte, not by their CR LF: base64
  // text has a CR LF every 78 bytes and no dot at all.
  std::size_t at = from;
  for (;;) {
    const void* found = std::memchr(out.data() + at, '.', out.size() - at);
    if (found == nullptr) break;
    const auto dot = static_cast<std::size_t>(static_cast<const char*>(found) - out.data());
    const char second = dot >= from + 1 ? out[dot - 1] : before[1];
    const char first = dot >= from + 2 ? out[dot - 2] : dot == from + 1 ? before[1] : before[0];
    if (first == '\r' && second == '\n') {
      out.insert(dot, 1, '.');
      at = dot + 2;
    } else {
      at = dot + 1;
    }
  }
  // The last two bytes of the message given so far (a dot just added is no
  // line's start, and a piece of one byte keeps one byte of the last).
  const std::size_t added = out.size() - from;
  if (added >= 2) {
    before[0] = out[out.size() - 2];
    before[1] = out[out.size() - 1];
  } else if (added == 1) {
    before[0] = before[1];
    before[1] = out.back();
  }
}

std::int32_t SmtpDataSource::FailureNumber() const {
  return message_ ? message_->Failure().number : 0;
}

std::wstring SmtpDataSource::FailureText() const {
  return message_ ? message_->Failure().description : std::wstring();
}

}  // namespace quillon

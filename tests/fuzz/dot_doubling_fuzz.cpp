// libFuzzer: the dots that begin a line doubled across piece edges. The
// input's first byte picks how the rest is cut into pieces (edges inside a
// CR LF, right before a dot, pieces of zero and one byte); every cut must
// give what doubling the whole text at once gives, and removing the added
// dots must give the text back. Then the same text as a mail's body through
// the MIME stream and the DATA source, against the message built in memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "mail/mime_stream.h"
#include "mail/smtp_data.h"
#include "platform/text.h"

namespace {

// Every line start (the text's start, and after each CR LF) that holds a dot
// gets a second one.
std::string DoubledAtOnce(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (line_start && text[i] == '.') out += '.';
    out += text[i];
    line_start = text[i] == '\n' && i > 0 && text[i - 1] == '\r';
  }
  return out;
}

std::string Undoubled(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (line_start && text[i] == '.') {
      if (i + 1 >= text.size() || text[i + 1] != '.') std::abort();  // a lone dot
      ++i;
    }
    out += text[i];
    line_start = text[i] == '\n' && i > 0 && text[i - 1] == '\r';
  }
  return out;
}

// Pieces of 0..(step + 1) bytes, their sizes taken in turn from the text's
// own bytes so that edges fall everywhere.
std::string DoubledInPieces(std::string_view text, std::uint8_t step) {
  std::string out = "earlier bytes\r\n";  // Pull appends behind what is queued
  const std::size_t prefix = out.size();
  char before[2] = {'\r', '\n'};
  std::size_t at = 0;
  std::size_t turn = 0;
  bool empty_before = false;
  while (at < text.size()) {
    std::size_t size = static_cast<std::uint8_t>(text[turn++ % text.size()]) % (step + 2u);
    if (size == 0 && empty_before) size = 1;  // two empty pieces in a row: move on
    empty_before = size == 0;
    const std::string_view piece = text.substr(at, size);
    const std::size_t from = out.size();
    out += piece;
    quillon::SmtpDataSource::DoubleLeadingDots(out, from, before);
    at += piece.size();
  }
  return out.substr(prefix);
}

void CheckStream(std::string_view body) {
  quillon::MailFields fields;
  fields.EmailFrom = L"a@b.example";
  fields.EmailTo = L"c@d.example";
  fields.EmailSubject = L"s";
  fields.EmailMessage = quillon::platform::FromAnsi(body);
  const quillon::DateTime now{2024, 12, 26, 9, 30, 0};
  const std::string whole = quillon::BuildMimeMessage(fields, "B-0", now, L"+0000");
  auto stream = std::make_unique<quillon::MimeMessageStream>(
      fields, "B-0", now, L"+0000", [](const std::wstring&) { return nullptr; });
  quillon::SmtpDataSource source(std::move(stream));
  std::string sent;
  for (int pulls = 0;; ++pulls) {
    if (pulls > 1000) std::abort();
    const auto status = source.Pull(sent);
    if (status == quillon::net::TcpSendSource::Status::Failed) std::abort();
    if (status == quillon::net::TcpSendSource::Status::End) break;
  }
  if (sent != DoubledAtOnce(whole) + std::string(quillon::SmtpDataSource::kEndOfData)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string expected = DoubledAtOnce(text);
  if (DoubledInPieces(text, data[0]) != expected) std::abort();
  if (Undoubled(expected) != text) std::abort();
  if (size <= 4096) CheckStream(text);
  return 0;
}

/*
 * Concatenates a multipart/mixed message in one string: headers, the text part, one base64 part
 * per attachment and the closing boundary. A second function takes any finished message and
 * applies the framing of the SMTP DATA phase, so content and framing can be checked apart or one
 * after the other. Boundary, time and zone offset come from the caller, which lets a test fix
 * them.
 */
#include "tests/support/reference_mime.h"

#include "mail/mail_text.h"
#include "mail/mime_builder.h"
#include "platform/text.h"
#include "util/base64.h"
#include "util/paths.h"

namespace quillon::test {
namespace {

std::string HeaderValue(std::wstring_view value) { return platform::ToAnsi(OneLine(value)); }

}  // namespace

std::string ReferenceMimeMessage(const MailFields& fields, std::string_view boundary,
                                 const DateTime& now, std::wstring_view zone_offset) {
  const std::string b(boundary);
  const std::string subject = HeaderValue(fields.EmailSubject);
  std::string message;
  message += "MIME-Version: 1.0\r\n";
  message += "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n";
  message += "Date: " + MailDateText(now) + " " + platform::ToAnsi(zone_offset) + "\r\n";
  message += "From: " + HeaderValue(fields.EmailFrom) + "\r\n";
  message += "To: " + HeaderValue(fields.EmailTo) + "\r\n";
  // An empty list leaves the header out altogether; two copies a and b give "CC: a, b".
  if (!fields.CCList.empty()) {
    message += "CC: ";
    for (std::size_t i = 0; i < fields.CCList.size(); ++i) {
      if (i > 0) message += ", ";
      message += HeaderValue(fields.CCList[i]);
    }
    message += "\r\n";
  }
  message += "Subject: " + subject + "\r\n\r\n";
  // This follows the blank line that ends the headers and precedes the first boundary, so MIME
  // readers skip it as preamble.
  message += "Prologue : SMTP Email v11.07.000\r\n\r\n";
  message += "--" + b + "\r\n";
  message += "Content-Type: " + HeaderValue(fields.EmailHeader) + "; charset=\"us-ascii\"\r\n";
  message += "Content-transfer-encoding: quoted-printable\r\n";
  message += "Content-Description: " + subject + "\r\n\r\n";
  message += EscapedBody(fields.EmailMessage);
  for (const auto& path : fields.AttachmentList) {
    const std::string name = HeaderValue(FileNameFromPath(path));
    // The CR LF before the dashes belongs to the delimiter, not to the content of the part before
    // it.
    message += "\r\n--" + b + "\r\n";
    message += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
    message += "Content-Transfer-Encoding: base64\r\n";
    message += "Content-Description: " + name + "\r\n";
    message += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
    Base64::AppendFile(path, message);
    message += "\r\n\r\n";
  }
  message += "\r\n--" + b + "--\r\n";
  return message;
}

std::string ReferenceSmtpData(std::string_view message) {
  // Split at every CR LF; each piece, with a second dot when it begins with
  // one, followed by CR LF; then CR LF "." CR LF.
  std::string data;
  std::size_t start = 0;
  for (;;) {
    const auto end = message.find("\r\n", start);
    // After the last CR LF the rest may be empty and still counts as a line: "a\r\n" gives "a" and
    // "", so two line ends come before the end-of-data mark.
    const std::string_view line =
        message.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // A receiver strips the first dot of a line, so ".x" travels as "..x", and a lone dot in the
    // text can't end the data early.
    if (!line.empty() && line.front() == '.') data += '.';
    data.append(line);
    data += "\r\n";
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
  return data + "\r\n.\r\n";
}

}  // namespace quillon::test

// The MIME message builder: exact messages for fixed input, the body's
// escapes, the boundary and its counter, header values kept on one line.
#include "mail/mime_builder.h"

#include <gtest/gtest.h>

#include <string>

#include "mail/mime_stream.h"
#include "tests/support/sample_mail.h"
#include "tests/support/temp_dir.h"
#include "util/base64.h"

namespace quillon {
namespace {

using test::kThursday;
// Compares built messages with expected text byte for byte. Boundary, time and zone are arguments
// of BuildMimeMessage, so the expected text can be written out in full. The whole-message test
// joins kHead, its own CC and Subject lines, kAfterSubject, the escaped body and the attachment
// part; later tests compare the end of a message or search it for single lines. This constant is
// what MakeBoundary gives for kThursday at a counter of 0.
const std::string kBoundary = "2B94A188229D2156931370BDF1C41BD7-0";

MailFields Mail() { return test::SampleMail(); }

// Stops after To, as the optional CC line comes between it and Subject. kBoundary has to stay
// defined above: namespace-scope objects of one file are initialized in order of definition.
const std::string kHead =
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"" +
    kBoundary +
    "\"\r\n"
    "Date: Thu, 7 Mar 2024 14:05:09 -0500\r\n"
    "From: support@vendor.example\r\n"
    "To: desk@vendor.example\r\n";

// The blank line at the start ends the mail headers, so the Prologue line stands before the first
// boundary, where MIME readers ignore it.
const std::string kAfterSubject =
    "\r\n"
    "Prologue : SMTP Email v11.07.000\r\n"
    "\r\n"
    "--" +
    kBoundary +
    "\r\n"
    "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
    "Content-transfer-encoding: quoted-printable\r\n"
    "Content-Description: :DIAG:CLIENT:00012345:ID:ADE-328887\r\n"
    "\r\n";

TEST(MimeBuilderTest, WholeMessageWithCcAndOneAttachment) {
  test::TempDir dir;
  MailFields f = Mail();
  f.CCList = {L"a@cc.example", L"b@cc.example"};
  // The length 6 is needed because the bytes start with a NUL, at which a plain literal would end.
  // 00 0D 0A encodes to AA0K and FF 2E 3D to /y49.
  f.AttachmentList = {dir.write(L"SupportPack.zip", std::string("\0\r\n\xff.=", 6))};
  const std::string expected =
      kHead + "CC: a@cc.example, b@cc.example\r\n" +
      "Subject: :DIAG:CLIENT:00012345:ID:ADE-328887\r\n" + kAfterSubject +
      "Hello KVS, \r\n"
      "\r\n"
      "Total =3D 5=2E\r\n"
      "\r\n--" +
      kBoundary +
      "\r\n"
      "Content-Type: application/octet-stream; name=\"SupportPack.zip\"\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "Content-Description: SupportPack.zip\r\n"
      "Content-Disposition: attachment; filename=\"SupportPack.zip\"\r\n"
      "\r\n"
      "AA0K/y49"
      "\r\n\r\n"
      "\r\n--" +
      kBoundary + "--\r\n";
  std::int32_t count = 0;
  const std::string boundary = MakeBoundary(count, kThursday);
  EXPECT_EQ(BuildMimeMessage(f, boundary, kThursday, L"-0500"), expected);
}

// An empty zone leaves the space after the time in place. An empty body adds no line of its own,
// so the closing delimiter's line break follows the part's blank line directly.
TEST(MimeBuilderTest, EmptyBodyNoAttachmentsNoCcAndUnknownZone) {
  MailFields f = Mail();
  f.EmailMessage = L"";
  const std::string expected =
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"B-0\"\r\n"
      "Date: Sun, 29 Dec 2024 00:00:00 \r\n"
      "From: support@vendor.example\r\n"
      "To: desk@vendor.example\r\n"
      "Subject: :DIAG:CLIENT:00012345:ID:ADE-328887\r\n"
      "\r\n"
      "Prologue : SMTP Email v11.07.000\r\n"
      "\r\n"
      "--B-0\r\n"
      "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
      "Content-transfer-encoding: quoted-printable\r\n"
      "Content-Description: :DIAG:CLIENT:00012345:ID:ADE-328887\r\n"
      "\r\n"
      "\r\n--B-0--\r\n";
  EXPECT_EQ(BuildMimeMessage(f, "B-0", DateTime{2024, 12, 29, 0, 0, 0}, L""), expected);
}

TEST(MimeBuilderTest, BodyEscapes) {
  struct Case {
    std::wstring body;
    std::string lines;
  };
  // An equals sign is escaped even where it already begins an escape, so =3D becomes =3D3D. A body
  // with text gets a line break added, also when it ends with one; an empty body stays empty.
  const Case cases[] = {
      {L"Total = 5.", "Total =3D 5=2E\r\n"},
      {L"a\tb", "a=09b\r\n"},
      {L"say \"hi\"", "say =22hi=22\r\n"},
      {L"\a\b", "=07=08\r\n"},
      {L"\u00A3 10", "=A3 10\r\n"},
      {L"=3D", "=3D3D\r\n"},
      {L".starts", "=2Estarts\r\n"},
      {L"ends\r\n", "ends\r\n\r\n"},
      {L"caf\u00E9 ~ ok  ", "caf\xE9 ~ ok  \r\n"},
      {L"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapedBody(c.body), c.lines);
}

// MakeBoundary puts the counter's old value after the hyphen and then raises it, so two messages
// in the same second still differ. The 32 digits in front follow the time and change one second
// later.
TEST(MimeBuilderTest, BoundaryCountsUpAndFollowsTheClock) {
  std::int32_t count = 0;
  const std::string first = MakeBoundary(count, kThursday);
  const std::string second = MakeBoundary(count, kThursday);
  EXPECT_EQ(first, kBoundary);
  EXPECT_EQ(second, "2B94A188229D2156931370BDF1C41BD7-1");
  EXPECT_EQ(count, 2);
  const std::string later = MakeBoundary(count, DateTime{2024, 3, 7, 14, 5, 10});
  EXPECT_NE(later.substr(0, 32), first.substr(0, 32));
  EXPECT_EQ(later.substr(32), "-2");
}

TEST(MimeBuilderTest, DateText) {
  EXPECT_EQ(MailDateText(kThursday), "Thu, 7 Mar 2024 14:05:09");
  EXPECT_EQ(MailDateText(DateTime{2026, 12, 31, 23, 59, 59}), "Thu, 31 Dec 2026 23:59:59");
  EXPECT_EQ(MailDateText(DateTime{2025, 1, 5, 0, 0, 0}), "Sun, 5 Jan 2025 00:00:00");
}

// A file that cannot be read keeps its part, headers and all, with empty content, and the build
// goes on to the next.
TEST(MimeBuilderTest, AttachmentPartsInOrderMissingFileHasNoContent) {
  test::TempDir dir;
  MailFields f = Mail();
  f.AttachmentList = {dir.write(L"SysInfo.txt", "abc"), dir.file(L"missing.ini"),
                      L"plain-name.txt"};
  const std::string message = BuildMimeMessage(f, "B-0", kThursday, L"+0000");
  const auto part = [](const std::string& name, const std::string& content) {
    return "\r\n--B-0\r\nContent-Type: application/octet-stream; name=\"" + name +
           "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Description: " + name +
           "\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n" + content +
           "\r\n\r\n";
  };
  const std::string parts = part("SysInfo.txt", "YWJj") + part("missing.ini", "") +
                            part("plain-name.txt", "") + "\r\n--B-0--\r\n";
  // On a message shorter than the expected end, the unsigned subtraction below would wrap and
  // substr would throw.
  ASSERT_GE(message.size(), parts.size());
  EXPECT_EQ(message.substr(message.size() - parts.size()), parts);
}

TEST(MimeBuilderTest, AttachmentContentMatchesTheFileEncoder) {
  test::TempDir dir;
  // 57 bytes encode to 76 Base64 characters, a full MIME line, so 55 to 58 and 114 lie around line
  // ends, and 0 to 2 around the padding. The last size is one byte past 16384 such lines.
  for (std::size_t size : {0u, 1u, 2u, 55u, 56u, 57u, 58u, 114u, 57u * 16384u + 1u}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 256);
    const std::wstring path = dir.write(L"file" + std::to_wstring(size) + L".bin", bytes);
    MailFields f = Mail();
    f.AttachmentList = {path};
    const std::string message = BuildMimeMessage(f, "B-0", kThursday, L"+0000");
    const std::string encoded = Base64().EncodeFile(path);
    const std::string tail = encoded + "\r\n\r\n\r\n--B-0--\r\n";
    ASSERT_GE(message.size(), tail.size());
    EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << size;
    // Decoding back matters because the expected tail comes from the project's own encoder.
    EXPECT_EQ(Base64Decode(encoded), bytes) << size;
  }
}

TEST(MimeBuilderTest, LineBreaksInValuesStayInsideTheirHeader) {
  MailFields f = Mail();
  // A CR or an LF becomes one space, hence two spaces for a CRLF pair and one for the lone LF in
  // From. The text itself stays, inside the header it was given for.
  f.EmailSubject = L"ticket\r\n.\r\nRCPT TO: x@y";
  f.EmailFrom = L"a@b\nBcc: victim@c";
  f.EmailTo = L"d@e\r";
  f.CCList = {L"f@g\r\nX-Injected: 1"};
  // The name is what follows the last backslash; the slash in text/html does not split it.
  f.AttachmentList = {L"C:\\x\\evil\r\nContent-Type: text/html.txt"};
  f.EmailHeader = L"text/plain\r\nX-Other: 2";
  const std::string message = BuildMimeMessage(f, "B-0", kThursday, L"+0000");
  EXPECT_NE(message.find("Subject: ticket  .  RCPT TO: x@y\r\n"), std::string::npos);
  EXPECT_NE(message.find("Content-Description: ticket  .  RCPT TO: x@y\r\n"), std::string::npos);
  EXPECT_NE(message.find("From: a@b Bcc: victim@c\r\n"), std::string::npos);
  EXPECT_NE(message.find("To: d@e \r\n"), std::string::npos);
  EXPECT_NE(message.find("CC: f@g  X-Injected: 1\r\n"), std::string::npos);
  EXPECT_NE(message.find("name=\"evil  Content-Type: text/html.txt\""), std::string::npos);
  EXPECT_NE(message.find("Content-Type: text/plain  X-Other: 2; charset="), std::string::npos);
  // No line of the message begins with "." and no header was added.
  EXPECT_EQ(message.find("\r\n."), std::string::npos);
  EXPECT_EQ(message.find("\r\nBcc"), std::string::npos);
  EXPECT_EQ(message.find("\r\nX-"), std::string::npos);
}

}  // namespace
}  // namespace quillon

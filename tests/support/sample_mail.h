#pragma once
// The mail the message and send tests use: fixed addresses, subject and
// body, a fixed moment for the "Date: " header, and the account of the test
// relays (tests/relay/aiosmtpd_relay.py --user kvs --password plenvoke).
#include <cstddef>
#include <string>

#include "mail/mail_fields.h"
#include "mail/smtp_email.h"
#include "platform/date_time.h"

namespace quillon::test {

inline constexpr DateTime kThursday{2024, 3, 7, 14, 5, 9};

inline constexpr wchar_t kRelayUser[] = L"kvs";
inline constexpr wchar_t kRelayPassword[] = L"plenvoke";

inline MailFields SampleMail() {
  MailFields f;
  f.EmailFrom = L"support@vendor.example";
  f.EmailTo = L"desk@vendor.example";
  f.EmailSubject = L":DIAG:CLIENT:00012345:ID:ADE-328887";
  f.EmailHeader = L"text/plain";
  f.EmailMessage = L"Hello KVS, \r\n\r\nTotal = 5.";
  return f;
}

// Fills a mail for a relay on 127.0.0.1 at port with SampleMail's fields
// and the test relays' account. Authentication, EmailTls, copies and
// attachments stay as they are: a test sets what it is about afterwards.
inline void FillSampleMail(SMTPEMail& mail, int port) {
  const MailFields sample = SampleMail();
  mail.EmailHeader(sample.EmailHeader);
  mail.EmailHost(L"127.0.0.1");
  mail.EmailPort(port);
  mail.AuthName(kRelayUser);
  mail.AuthPW(kRelayPassword);
  mail.EmailMessage(sample.EmailMessage);
  mail.EmailFrom(sample.EmailFrom);
  mail.EmailSubject(sample.EmailSubject);
  mail.EmailTo(sample.EmailTo);
}

// Attachment bytes that show any loss, doubling or reordering.
inline std::string SampleBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) % 256);
  return bytes;
}

}  // namespace quillon::test

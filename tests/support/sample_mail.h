#pragma once
// The mail the message tests build: fixed addresses, subject and body, and
// a fixed moment for the "Date: " header.
#include "mail/mail_fields.h"
#include "platform/date_time.h"

namespace quillon::test {

inline constexpr DateTime kThursday{2024, 3, 7, 14, 5, 9};

inline MailFields SampleMail() {
  MailFields f;
  f.EmailFrom = L"support@vendor.example";
  f.EmailTo = L"desk@vendor.example";
  f.EmailSubject = L":DIAG:CLIENT:00012345:ID:ADE-328887";
  f.EmailHeader = L"text/plain";
  f.EmailMessage = L"Hello KVS, \r\n\r\nTotal = 5.";
  return f;
}

}  // namespace quillon::test

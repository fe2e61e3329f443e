#pragma once
// The message as the mail object built it before it was streamed: every
// text concatenated and each attachment's base64 text appended whole, in
// memory. The streamed message must give exactly these bytes.
#include <string>
#include <string_view>

#include "mail/mail_fields.h"
#include "platform/date_time.h"

namespace quillon::test {

std::string ReferenceMimeMessage(const MailFields& fields, std::string_view boundary,
                                 const DateTime& now, std::wstring_view zone_offset);

// The dot-doubled DATA of a whole message and its end of data, line by line.
std::string ReferenceSmtpData(std::string_view message);

}  // namespace quillon::test

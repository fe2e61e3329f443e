#pragma once
// The MIME multipart message of one mail: header, preamble, the body as a
// text part, one base64 part per attachment.
#include <cstdint>
#include <string>
#include <string_view>

#include "mail/mail_fields.h"
#include "platform/date_time.h"

namespace quillon {

// A new boundary: the MD5 of "Boundary Line is here " and the local date and
// time, "-", then the counter, which rises by one.
std::string MakeBoundary(std::int32_t& BoundaryCount, const DateTime& now);

// The whole message, as the relay receives it (ANSI bytes, CR LF lines).
// zone_offset is the "Date: " header's offset ("+0100"; empty when unknown).
std::string BuildMimeMessage(const MailFields& fields, std::string_view boundary,
                             const DateTime& now, std::wstring_view zone_offset);

// "Thu, 7 Mar 2024 14:05:09": the "Date: " header's date and time.
std::string MailDateText(const DateTime& now);

// The body's lines with the seven escapes of the body part applied, each
// ended by CR LF.
std::string EscapedBody(std::wstring_view body);

}  // namespace quillon

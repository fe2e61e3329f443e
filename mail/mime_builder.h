#pragma once
// The texts of the MIME multipart message of one mail: header, preamble, the
// body as a text part, the headers of each attachment's base64 part and the
// closing delimiter. MimeMessageStream puts them together with the files.
#include <cstdint>
#include <string>
#include <string_view>

#include "mail/mail_fields.h"
#include "platform/date_time.h"

namespace quillon {

// A new boundary: the MD5 of "Boundary Line is here " and the local date and
// time, "-", then the counter, which rises by one.
std::string MakeBoundary(std::int32_t& BoundaryCount, const DateTime& now);

// Everything before the first attachment: the mail header, the preamble and
// the body part. zone_offset is the "Date: " header's offset ("+0100";
// empty when unknown).
std::string MimeHead(const MailFields& fields, std::string_view boundary, const DateTime& now,
                     std::wstring_view zone_offset);
// The empty line, delimiter and headers that open an attachment's part.
std::string AttachmentPartHead(std::string_view boundary, const std::wstring& path);
// What ends the message.
std::string ClosingDelimiter(std::string_view boundary);
// What follows each attachment's base64 text.
inline constexpr std::string_view kAttachmentPartEnd = "\r\n\r\n";

// "Thu, 7 Mar 2024 14:05:09": the "Date: " header's date and time.
std::string MailDateText(const DateTime& now);

// The body's lines with the seven escapes of the body part applied, each
// ended by CR LF.
std::string EscapedBody(std::wstring_view body);

}  // namespace quillon

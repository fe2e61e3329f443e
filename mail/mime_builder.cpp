#include "mail/mime_builder.h"

#include <cstdint>
#include <cstdio>

#include "mail/mail_text.h"
#include "platform/text.h"
#include "util/md5.h"
#include "util/paths.h"
#include "util/version.h"

namespace quillon {
namespace {

constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const char* MonthName(int month) {
  return month >= 1 && month <= 12 ? kMonthNames[month - 1] : "Jan";
}

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// Header values on one line: a CR or LF in a subject, address or file name
// would start a header of the sender's choosing, or end the message early.
std::string HeaderValue(std::wstring_view value) { return platform::ToAnsi(OneLine(value)); }

std::string VersionText() {
  // The last two characters of "0" and the minor number, the last three of
  // "00" and the revision. (Built by append: GCC 12 warns falsely on
  // "literal" + std::string here.)
  const std::string minor = std::string("0").append(std::to_string(kVersionMinor));
  const std::string revision = std::string("00").append(std::to_string(kVersionRevision));
  return std::to_string(kVersionMajor) + "." + minor.substr(minor.size() - 2) + "." +
         revision.substr(revision.size() - 3);
}

}  // namespace

std::string MakeBoundary(std::int32_t& BoundaryCount, const DateTime& now) {
  const int weekday = DayOfWeek(now.year, now.month, now.day);
  const std::string stamp = std::string(kDayNames[weekday]) + ", " + MonthName(now.month) + " " +
                            std::to_string(now.day) + " " + std::to_string(now.year) + " " +
                            TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + "." +
                            TwoDigits(now.second);
  clsMD5 md5;
  std::string boundary =
      md5.DigestStrToHexStr(L"Boundary Line is here " + platform::FromAnsi(stamp));
  boundary += '-';
  boundary += std::to_string(BoundaryCount);
  ++BoundaryCount;
  return boundary;
}

std::string MailDateText(const DateTime& now) {
  const int weekday = DayOfWeek(now.year, now.month, now.day);
  return std::string(kDayNames[weekday]).substr(0, 3) + ", " + std::to_string(now.day) + " " +
         MonthName(now.month) + " " + std::to_string(now.year) + " " + TwoDigits(now.hour) + ":" +
         TwoDigits(now.minute) + ":" + TwoDigits(now.second);
}

std::string EscapedBody(std::wstring_view body) {
  if (body.empty()) return {};
  // The pound sign itself (code 163 in the Western code page), not whatever
  // byte 163 means in the user's code page: in a double-byte code page that
  // byte alone is no character at all.
  constexpr wchar_t kPound = L'\u00A3';
  std::wstring escaped;
  escaped.reserve(body.size() + body.size() / 8);
  for (const wchar_t ch : body) {
    switch (ch) {
      case L'=':
        escaped += L"=3D";
        break;
      case L'.':
        escaped += L"=2E";
        break;
      case kPound:
        escaped += L"=A3";
        break;
      case L'\t':
        escaped += L"=09";
        break;
      case L'\a':
        escaped += L"=07";
        break;
      case L'\b':
        escaped += L"=08";
        break;
      case L'"':
        escaped += L"=22";
        break;
      default:
        escaped += ch;
    }
  }
  // Split at every CR LF, each piece followed by CR LF: the body and one
  // CR LF more.
  return platform::ToAnsi(escaped) + "\r\n";
}

std::string MimeHead(const MailFields& fields, std::string_view boundary, const DateTime& now,
                     std::wstring_view zone_offset) {
  const std::string b(boundary);
  const std::string subject = HeaderValue(fields.EmailSubject);
  std::string head;
  head += "MIME-Version: 1.0\r\n";
  head += "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n";
  head += "Date: " + MailDateText(now) + " " + platform::ToAnsi(zone_offset) + "\r\n";
  head += "From: " + HeaderValue(fields.EmailFrom) + "\r\n";
  head += "To: " + HeaderValue(fields.EmailTo) + "\r\n";
  if (!fields.CCList.empty()) {
    head += "CC: ";
    for (std::size_t i = 0; i < fields.CCList.size(); ++i) {
      if (i > 0) head += ", ";
      head += HeaderValue(fields.CCList[i]);
    }
    head += "\r\n";
  }
  head += "Subject: " + subject + "\r\n\r\n";
  head += "Prologue : SMTP Email v" + VersionText() + "\r\n\r\n";
  head += "--" + b + "\r\n";
  head += "Content-Type: " + HeaderValue(fields.EmailHeader) + "; charset=\"us-ascii\"\r\n";
  head += "Content-transfer-encoding: quoted-printable\r\n";
  head += "Content-Description: " + subject + "\r\n\r\n";
  head += EscapedBody(fields.EmailMessage);
  return head;
}

std::string AttachmentPartHead(std::string_view boundary, const std::wstring& path) {
  const std::string b(boundary);
  const std::string name = HeaderValue(FileNameFromPath(path));
  std::string part = "\r\n--" + b + "\r\n";
  part += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
  part += "Content-Transfer-Encoding: base64\r\n";
  part += "Content-Description: " + name + "\r\n";
  part += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
  return part;
}

std::string ClosingDelimiter(std::string_view boundary) {
  return "\r\n--" + std::string(boundary) + "--\r\n";
}

}  // namespace quillon

#pragma once
// Base64 (RFC 4648 alphabet) for mail attachments and the AUTH LOGIN answers.
#include <cstddef>
#include <string>
#include <string_view>

namespace quillon {

class Base64 {
 public:
  // The whole file as base64 in lines of 76 characters, each full line
  // followed by CR LF (a shorter last line has none). Empty when the file is
  // missing or cannot be read; never raises.
  std::string EncodeFile(const std::wstring& path) const;
  // Appends what EncodeFile gives to out, without an extra copy (the mail
  // builder encodes attachments straight into the message). False, and out
  // unchanged, when the file is missing or cannot be read whole.
  static bool AppendFile(const std::wstring& path, std::string& out);
  // Encodes bytes with MIME line breaks, exactly as EncodeFile does; appends
  // to out. Size the output with EncodedSize().
  static void EncodeWithLineBreaks(std::string_view bytes, std::string& out);
  static std::size_t EncodedSize(std::size_t byte_count);
};

// Plain RFC 4648 on one line, no line breaks: the AUTH LOGIN answers.
std::string Base64Encode(std::string_view bytes);
// Decodes standard base64; skips white space, stops at '=' or the first
// character outside the alphabet.
std::string Base64Decode(std::string_view text);

}  // namespace quillon

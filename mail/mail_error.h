#pragma once
// The error SendEmail raises when it cannot start a send: a number, the
// source "SMTP_EMail" and a message.
#include <cstdint>
#include <exception>
#include <string>

namespace quillon {

class MailError : public std::exception {
 public:
  MailError(std::int32_t number, std::wstring source, std::wstring message);

  std::int32_t Number() const { return number_; }
  const std::wstring& Source() const { return source_; }
  const std::wstring& Message() const { return message_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::int32_t number_;
  std::wstring source_;
  std::wstring message_;
  std::string what_;
};

}  // namespace quillon

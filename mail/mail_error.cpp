/*
 * Composes the narrow what() text at construction, so what() only hands out a stored string.
 */
#include "mail/mail_error.h"

#include "platform/text.h"

namespace quillon {

MailError::MailError(std::int32_t number, std::wstring source, std::wstring message)
    : number_(number), source_(std::move(source)), message_(std::move(message)) {
  what_ = platform::ToAnsi(source_) + " error " + std::to_string(number_);
  // An empty message leaves no trailing colon.
  if (!message_.empty()) what_ += ": " + platform::ToAnsi(message_);
}

}  // namespace quillon

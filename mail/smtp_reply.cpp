#include "mail/smtp_reply.h"

#include <algorithm>

namespace quillon {

SmtpReplyFramer::Status SmtpReplyFramer::Append(std::string_view bytes) {
  if (reply_length_ > 0) return Status::Complete;
  if (too_long_) return Status::TooLong;
  pending_.append(bytes);
  return Scan();
}

SmtpReplyFramer::Status SmtpReplyFramer::Scan() {
  for (;;) {
    // Resume where the last search stopped (less one byte: a CR may have
    // ended the last read), so a reply trickling in is not rescanned.
    const auto from = std::max(line_start_, scanned_ > 0 ? scanned_ - 1 : 0);
    const auto end = pending_.find("\r\n", from);
    if (end == std::string::npos) {
      scanned_ = pending_.size();
      break;
    }
    const std::string_view line = std::string_view(pending_).substr(line_start_, end - line_start_);
    line_start_ = end + 2;
    // Only "code-" continues a reply; "code SP text", a bare code or a line
    // that is no reply line at all ends it.
    if (line.size() < 4 || line[3] != '-') {
      reply_length_ = line_start_;
      return Status::Complete;
    }
  }
  if (pending_.size() > kMaxReplySize) {
    too_long_ = true;
    pending_.clear();
    pending_.shrink_to_fit();
    return Status::TooLong;
  }
  return Status::Incomplete;
}

std::string SmtpReplyFramer::TakeReply() {
  std::string reply;
  if (reply_length_ > 0) {
    pending_.resize(reply_length_);
    reply.swap(pending_);
  }
  Reset();
  return reply;
}

void SmtpReplyFramer::Reset() {
  pending_.clear();
  line_start_ = 0;
  scanned_ = 0;
  reply_length_ = 0;
  too_long_ = false;
}

std::string_view ReplyCode(std::string_view reply) { return reply.substr(0, 3); }

std::string_view ReplyText(std::string_view reply) {
  if (reply.size() < 6) return {};
  return reply.substr(4, reply.size() - 6);
}

}  // namespace quillon

#pragma once
// Collects a relay's bytes until one whole reply has arrived (RFC 5321
// 4.2): lines ended by CR LF, every line but the last with "-" after its
// code. A reply split across reads is acted on once, when it is complete.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

class SmtpReplyFramer {
 public:
  // RFC 5321 allows 512 octets a line; a multi-line EHLO reply is a few
  // lines. Far beyond that the peer is not speaking SMTP.
  static constexpr std::size_t kMaxReplySize = 64 * 1024;

  enum class Status { Incomplete, Complete, TooLong };

  // Adds received bytes. Once a reply is complete, later bytes are ignored
  // until TakeReply().
  Status Append(std::string_view bytes);
  // Whether bytes arrived after the complete reply.
  bool HasBytesAfterReply() const { return reply_length_ > 0 && pending_.size() > reply_length_; }
  // The complete reply; everything received after it is discarded (a batch
  // holding several replies is handled by its first).
  std::string TakeReply();
  void Reset();

 private:
  Status Scan();

  std::string pending_;
  std::size_t line_start_ = 0;    // start of the first line not yet judged
  std::size_t scanned_ = 0;       // bytes already searched for CR LF
  std::size_t reply_length_ = 0;  // non-zero once complete
  bool too_long_ = false;
};

// The reply's code: its first three characters.
std::string_view ReplyCode(std::string_view reply);
// The reply without its code and separator and without its final CR LF;
// empty for a reply shorter than six characters.
std::string_view ReplyText(std::string_view reply);

}  // namespace quillon

// libFuzzer: a "334" challenge's text as the relay may send it, through the
// reply framing and the base64 decoding of its prompt.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mail/smtp_reply.h"
#include "util/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  quillon::SmtpReplyFramer framer;
  const auto status = framer.Append("334 " + text + "\r\n");
  const std::string reply = framer.TakeReply();
  if (status == quillon::SmtpReplyFramer::Status::Complete && reply.empty()) std::abort();
  const std::string_view prompt = quillon::ReplyText(reply);
  const std::string decoded = quillon::Base64Decode(prompt);
  if (decoded.size() > prompt.size()) std::abort();
  // What the client sends back is one line of base64 that decodes to the value.
  const std::string answer = quillon::Base64Encode(decoded);
  if (answer.find_first_of("\r\n") != std::string::npos) std::abort();
  if (quillon::Base64Decode(answer) != decoded) std::abort();
  return 0;
}

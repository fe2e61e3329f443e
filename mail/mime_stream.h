#pragma once
// One mail's MIME message as a stream: the same bytes as the whole message
// built in memory, produced a bounded piece at a time as the connection can
// take them. The texts, the boundary and the date are fixed, and every
// attachment opened, when the stream is made; so the message's size is known
// before the first byte goes out.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mail_fields.h"
#include "platform/date_time.h"
#include "platform/files.h"

namespace quillon {

// Opens an attachment for reading; nullptr when it cannot be opened.
using AttachmentOpener = std::function<std::unique_ptr<platform::InputFile>(const std::wstring&)>;

class MimeMessageStream {
 public:
  // Bytes of a file read at once: whole base64 lines (57 bytes each), so a
  // piece never ends inside a line.
  static constexpr std::size_t kFileBytesPerPiece = 57 * 2048;

  enum class Status { More, End, Failed };

  // An attachment that cannot be opened, or whose size cannot be read,
  // gets its part headers and an empty content.
  MimeMessageStream(const MailFields& fields, std::string_view boundary, const DateTime& now,
                    std::wstring_view zone_offset, const AttachmentOpener& open);
  MimeMessageStream(const MimeMessageStream&) = delete;
  MimeMessageStream& operator=(const MimeMessageStream&) = delete;

  // The whole message's size in bytes.
  std::uint64_t Size() const { return size_; }
  // Appends the next piece (at most about 156 KiB) to out. End once the
  // last piece has been given (with it or after it). Failed when an
  // attachment cannot be read to the size it had when opened: Failure()
  // says why, and the stream gives nothing more.
  Status Next(std::string& out);
  const platform::FileError& Failure() const { return failure_; }

 private:
  struct Segment {
    std::string text;
    std::unique_ptr<platform::InputFile> file;
    std::uint64_t file_size = 0;
  };

  void AddText(std::string_view text);
  bool ReadFilePiece(Segment& segment, std::size_t count);

  std::vector<Segment> segments_;
  std::size_t current_ = 0;
  std::uint64_t offset_ = 0;  // in the current segment: text bytes or file bytes done
  std::unique_ptr<char[]> buffer_;
  std::uint64_t size_ = 0;
  platform::FileError failure_;
  bool failed_ = false;
};

// The whole message in memory: for callers that want it as one text (tests,
// the benchmark's copy of the message for another client). Empty when an
// attachment fails while being read.
std::string BuildMimeMessage(const MailFields& fields, std::string_view boundary,
                             const DateTime& now, std::wstring_view zone_offset);

}  // namespace quillon

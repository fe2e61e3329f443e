#include "mail/mime_stream.h"

#include <algorithm>

#include "mail/mime_builder.h"
#include "util/base64.h"

namespace quillon {
namespace {

// Base64::EncodedSize for any file size, also in a 32-bit build: 76
// characters a line, CR LF after every full line.
std::uint64_t Base64Size(std::uint64_t byte_count) {
  const std::uint64_t characters = (byte_count + 2) / 3 * 4;
  return characters + characters / 76 * 2;
}

}  // namespace

MimeMessageStream::MimeMessageStream(const MailFields& fields, std::string_view boundary,
                                     const DateTime& now, std::wstring_view zone_offset,
                                     const AttachmentOpener& open) {
  AddText(MimeHead(fields, boundary, now, zone_offset));
  for (const auto& path : fields.AttachmentList) {
    AddText(AttachmentPartHead(boundary, path));
    if (auto file = open ? open(path) : nullptr) {
      // The size taken now is the size sent: the message's length is fixed
      // before it starts, and a file that grows meanwhile is cut there.
      if (const auto size = file->Size(); size && *size > 0) {
        Segment segment;
        segment.file = std::move(file);
        segment.file_size = *size;
        size_ += Base64Size(*size);
        segments_.push_back(std::move(segment));
      }
    }
    AddText(kAttachmentPartEnd);
  }
  AddText(ClosingDelimiter(boundary));
}

void MimeMessageStream::AddText(std::string_view text) {
  size_ += text.size();
  // Texts that follow each other form one segment.
  if (segments_.empty() || segments_.back().file) segments_.emplace_back();
  segments_.back().text += text;
}

MimeMessageStream::Status MimeMessageStream::Next(std::string& out) {
  if (failed_) return Status::Failed;
  while (current_ < segments_.size()) {
    Segment& segment = segments_[current_];
    if (!segment.file) {
      const std::uint64_t left = segment.text.size() - offset_;
      if (left == 0) {
        segment.text = std::string();
        ++current_;
        offset_ = 0;
        continue;
      }
      const auto take = static_cast<std::size_t>(
          std::min<std::uint64_t>(left, Base64::EncodedSize(kFileBytesPerPiece)));
      out.append(segment.text, static_cast<std::size_t>(offset_), take);
      offset_ += take;
      return Status::More;
    }
    const std::uint64_t left = segment.file_size - offset_;
    if (left == 0) {
      segment.file.reset();  // closed as soon as it is sent
      ++current_;
      offset_ = 0;
      continue;
    }
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(left, kFileBytesPerPiece));
    if (!ReadFilePiece(segment, take)) {
      failed_ = true;
      segments_.clear();
      return Status::Failed;
    }
    Base64::EncodeWithLineBreaks(std::string_view(buffer_.get(), take), out);
    offset_ += take;
    return Status::More;
  }
  return Status::End;
}

bool MimeMessageStream::ReadFilePiece(Segment& segment, std::size_t count) {
  if (!buffer_) buffer_ = std::make_unique<char[]>(kFileBytesPerPiece);
  std::size_t filled = 0;
  while (filled < count) {
    const auto got = segment.file->Read(buffer_.get() + filled, count - filled);
    if (!got) {
      failure_ = segment.file->LastError();
      return false;
    }
    if (*got == 0) {
      // Cut short since it was opened: what is left would not be that file.
      failure_ = platform::EndOfFileError();
      return false;
    }
    filled += *got;
  }
  return true;
}

std::string BuildMimeMessage(const MailFields& fields, std::string_view boundary,
                             const DateTime& now, std::wstring_view zone_offset) {
  MimeMessageStream stream(fields, boundary, now, zone_offset, &platform::InputFile::Open);
  std::string message;
  message.reserve(static_cast<std::size_t>(stream.Size()));
  for (;;) {
    switch (stream.Next(message)) {
      case MimeMessageStream::Status::More:
        continue;
      case MimeMessageStream::Status::End:
        return message;
      case MimeMessageStream::Status::Failed:
        return {};
    }
  }
}

}  // namespace quillon

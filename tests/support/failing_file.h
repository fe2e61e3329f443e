#pragma once
// A file that reads well up to a point, then fails as a disk would.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "mail/mime_stream.h"
#include "platform/files.h"

namespace quillon::test {

class FailingFile final : public platform::InputFile {
 public:
  FailingFile(std::uint64_t size, std::uint64_t fail_at) : size_(size), fail_at_(fail_at) {}
  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    if (at_ >= fail_at_) return std::nullopt;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, fail_at_ - at_));
    std::fill(buffer, buffer + n, 'q');
    at_ += n;
    return n;
  }
  // The stream reads in order only.
  std::optional<std::size_t> ReadAt(std::uint64_t, char*, std::size_t) override {
    return std::nullopt;
  }
  std::optional<std::uint64_t> Size() const override { return size_; }
  platform::FileError LastError() const override { return {5, L"Input/output error"}; }

 private:
  std::uint64_t size_;
  std::uint64_t fail_at_;
  std::uint64_t at_ = 0;
};

// Opens the attachment whose path ends with name as a FailingFile of size
// bytes that fails after fail_at; the others as usual.
inline AttachmentOpener FailingOpener(std::wstring name, std::uint64_t size,
                                      std::uint64_t fail_at) {
  return [=](const std::wstring& path) -> std::unique_ptr<platform::InputFile> {
    if (path.ends_with(name)) return std::make_unique<FailingFile>(size, fail_at);
    return platform::InputFile::Open(path);
  };
}

}  // namespace quillon::test

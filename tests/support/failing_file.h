#pragma once
// A file that reads well up to a point, then fails as a disk would.
#include <algorithm>
#include <cstdint>
#include <optional>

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

}  // namespace quillon::test

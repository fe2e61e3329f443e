#pragma once
// A Jet 4 file as numbered 4096-byte pages, read on demand at their offsets
// through a shared read-only handle and kept once read.
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "jet/bytes.h"
#include "platform/files.h"

namespace quillon::jet {

inline constexpr std::size_t kPageSize = 4096;

class PageFile {
 public:
  PageFile(std::unique_ptr<platform::InputFile> file, std::uint64_t size);

  std::uint32_t PageCount() const { return page_count_; }
  // The whole page; nothing for a page past the end of the file (a
  // truncated file ends in a partial page, which counts as missing) or one
  // that cannot be read. The bytes live as long as the PageFile.
  std::optional<Bytes> Page(std::uint32_t number);

 private:
  std::unique_ptr<platform::InputFile> file_;
  std::uint32_t page_count_;
  std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> pages_;
};

}  // namespace quillon::jet

/*
 * Serves the pages of one open file by number, reading a page from the file on first request and
 * from memory after that.
 */
#include "jet/page_file.h"

#include <algorithm>

namespace quillon::jet {

PageFile::PageFile(std::unique_ptr<platform::InputFile> file, std::uint64_t size)
    : file_(std::move(file)),
      page_count_(
          static_cast<std::uint32_t>(std::min<std::uint64_t>(size / kPageSize, UINT32_MAX))) {}

std::optional<Bytes> PageFile::Page(std::uint32_t number) {
  if (number >= page_count_) return std::nullopt;
  const auto cached = pages_.find(number);
  if (cached != pages_.end()) return Bytes(cached->second);
  std::vector<std::uint8_t> page(kPageSize);
  const auto got = file_->ReadAt(static_cast<std::uint64_t>(number) * kPageSize,
                                 reinterpret_cast<char*>(page.data()), page.size());
  if (!got || *got != page.size()) return std::nullopt;
  // The map's elements stay put when it grows, so views handed out earlier remain valid as pages
  // are added.
  const auto stored = pages_.emplace(number, std::move(page)).first;
  return Bytes(stored->second);
}

}  // namespace quillon::jet

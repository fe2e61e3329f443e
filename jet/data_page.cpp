#include "jet/data_page.h"

namespace quillon::jet {
namespace {

constexpr std::size_t kOwnerOffset = 4;
constexpr std::size_t kRowCountOffset = 12;
constexpr std::size_t kRowTableOffset = 14;
constexpr std::uint16_t kOffsetMask = 0x1FFF;
constexpr std::uint16_t kDeletedFlag = 0x8000;
constexpr std::uint16_t kMovedFlag = 0x4000;
// A moved row is followed this many times at most.
constexpr int kMostMoves = 4;

constexpr std::uint8_t kInlineMap = 0x00;
constexpr std::uint8_t kPagedMap = 0x01;
constexpr std::uint8_t kMapPage = 0x05;
constexpr std::size_t kMapPageHeader = 4;
constexpr std::uint32_t kPagesPerMapPage = (kPageSize - kMapPageHeader) * 8;

// Adds the pages a bitmap marks, first being the page its first bit stands
// for. False at the first marked page the file does not hold: the map is
// damaged, and the list never grows past the file's page count however the
// map is made.
bool AddMarkedPages(Bytes bitmap, std::uint64_t first, std::uint32_t page_count,
                    std::vector<std::uint32_t>& pages) {
  for (std::size_t byte = 0; byte < bitmap.size(); ++byte) {
    if (bitmap[byte] == 0) continue;
    for (int bit = 0; bit < 8; ++bit) {
      if (((bitmap[byte] >> bit) & 1) == 0) continue;
      const std::uint64_t page = first + byte * 8 + static_cast<unsigned>(bit);
      if (page >= page_count) return false;
      pages.push_back(static_cast<std::uint32_t>(page));
    }
  }
  return true;
}

// A row's bounds lie between the row table and the page's end. (A deleted
// row's offset, which the next row's end is taken from, is unchecked.)
bool InPage(const RowSlot& slot, std::size_t table_end, std::size_t page_end) {
  return slot.start >= table_end && slot.start <= slot.end && slot.end <= page_end;
}

}  // namespace

std::optional<std::vector<RowSlot>> RowSlots(Bytes page) {
  if (page.size() != kPageSize || page[0] != kDataPage) return std::nullopt;
  const auto count = U16(page, kRowCountOffset);
  // A row pointer holds the row's number in one byte.
  if (!count || *count > 256) return std::nullopt;
  const std::size_t table_end = kRowTableOffset + std::size_t{*count} * 2;
  if (table_end > page.size()) return std::nullopt;

  std::vector<RowSlot> slots;
  std::size_t end = page.size();
  for (std::size_t i = 0; i < *count; ++i) {
    const std::uint16_t raw = *U16(page, kRowTableOffset + i * 2);
    RowSlot slot;
    slot.start = raw & kOffsetMask;
    slot.end = end;
    slot.deleted = (raw & kDeletedFlag) != 0;
    slot.moved = (raw & kMovedFlag) != 0;
    if (!slot.deleted && !InPage(slot, table_end, page.size())) return std::nullopt;
    slots.push_back(slot);
    // Each row ends where the one stored before it starts.
    end = slot.start;
  }
  return slots;
}

std::optional<std::uint32_t> OwnerOf(Bytes page) { return U32(page, kOwnerOffset); }

std::optional<Bytes> RowAt(PageFile& file, std::uint32_t pointer,
                           std::optional<std::uint32_t> owner) {
  for (int move = 0; move <= kMostMoves; ++move) {
    const auto page = file.Page(pointer >> 8);
    if (!page) return std::nullopt;
    // A moved row stays with its table: a pointer into another table's page
    // is damage, not a row.
    if (move > 0 && owner && OwnerOf(*page) != owner) return std::nullopt;
    const auto slots = RowSlots(*page);
    const std::size_t row = pointer & 0xFF;
    if (!slots || row >= slots->size()) return std::nullopt;
    // A row reached through a pointer is read whatever its flags say: a
    // moved row's new home is flagged so that a scan of its page skips it.
    RowSlot slot = (*slots)[row];
    const std::size_t table_end = kRowTableOffset + slots->size() * 2;
    if (!InPage(slot, table_end, page->size())) return std::nullopt;
    const Bytes bytes = page->subspan(slot.start, slot.end - slot.start);
    if (!slot.moved) return bytes;
    const auto next = U32(bytes, 0);
    if (!next) return std::nullopt;
    pointer = *next;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint32_t>> MappedPages(PageFile& file, std::uint32_t pointer) {
  const auto map = RowAt(file, pointer);
  if (!map || map->empty()) return std::nullopt;
  // Each map entry stands for its own range of pages, so no page is listed
  // twice and the list stays within the file's page count.
  std::vector<std::uint32_t> pages;
  if ((*map)[0] == kInlineMap) {
    const auto first = U32(*map, 1);
    if (!first || !AddMarkedPages(map->subspan(5), *first, file.PageCount(), pages)) {
      return std::nullopt;
    }
  } else if ((*map)[0] == kPagedMap) {
    for (std::size_t i = 0; (i + 1) * 4 + 1 <= map->size(); ++i) {
      const std::uint32_t map_page = *U32(*map, 1 + i * 4);
      if (map_page == 0) continue;
      const auto page = file.Page(map_page);
      if (!page || (*page)[0] != kMapPage ||
          !AddMarkedPages(page->subspan(kMapPageHeader), std::uint64_t{i} * kPagesPerMapPage,
                          file.PageCount(), pages)) {
        return std::nullopt;
      }
    }
  } else {
    return std::nullopt;
  }
  return pages;
}

}  // namespace quillon::jet

#pragma once
// Data pages (rows of one table, stored from the page's end toward its
// header) and the page usage maps that list the pages a table owns.
#include <cstdint>
#include <optional>
#include <vector>

#include "jet/page_file.h"

namespace quillon::jet {

inline constexpr std::uint8_t kDataPage = 0x01;

// One entry of a data page's row table.
struct RowSlot {
  std::size_t start = 0;  // the row's bytes: [start, end) within the page
  std::size_t end = 0;
  bool deleted = false;
  bool moved = false;  // the row holds a pointer to where it now lives
};

// The row table of a data page; nothing when the page is no data page or
// a live row's bounds do not fit in it.
std::optional<std::vector<RowSlot>> RowSlots(Bytes page);

// The table definition page a data page belongs to.
std::optional<std::uint32_t> OwnerOf(Bytes page);

// The bytes of the row a row pointer names (page number above, row number
// in the low byte), following a moved row to where it lives. Nothing when
// the pointer, a page or a bound is out of range.
// With owner, a moved row is followed only into data pages of that table.
std::optional<Bytes> RowAt(PageFile& file, std::uint32_t pointer,
                           std::optional<std::uint32_t> owner = std::nullopt);

// The pages a usage map marks (the map is the row a row pointer names), in
// ascending order. Nothing when the map or a page it names is damaged.
std::optional<std::vector<std::uint32_t>> MappedPages(PageFile& file, std::uint32_t pointer);

}  // namespace quillon::jet

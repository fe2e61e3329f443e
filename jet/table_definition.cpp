/*
 * Joins a chain of definition pages into one block, then decodes it front to back: counts at fixed
 * offsets, index entries to skip, column blocks, and column names. A position carried through the
 * last two steps finds each item, so their order matters. A failed read or check gives up the
 * whole table rather than returning part of it.
 */
#include "jet/table_definition.h"

#include <set>

namespace quillon::jet {
namespace {

constexpr std::uint8_t kDefinitionPage = 0x02;
// A definition longer than this many pages is taken as damaged.
constexpr std::size_t kMostPages = 64;
constexpr std::size_t kNextPageOffset = 4;
constexpr std::size_t kPageHeader = 8;

// Offsets in the definition block of a Jet 4 file.
constexpr std::size_t kVarColumnsOffset = 43;
constexpr std::size_t kColumnCountOffset = 45;
constexpr std::size_t kRealIndexCountOffset = 51;
constexpr std::size_t kUsageMapOffset = 55;
constexpr std::size_t kRealIndexesOffset = 63;
constexpr std::size_t kRealIndexBytes = 12;
constexpr std::size_t kColumnBytes = 25;
// Jet allows 255 columns a table and 32 indexes; more is damage.
constexpr std::size_t kMostColumns = 4096;
constexpr std::size_t kMostRealIndexes = 1024;

// Offsets in one column block.
constexpr std::size_t kTypeAt = 0;
constexpr std::size_t kNumberAt = 5;
constexpr std::size_t kVarIndexAt = 7;
constexpr std::size_t kFlagsAt = 15;
constexpr std::size_t kFixedOffsetAt = 21;
constexpr std::size_t kLengthAt = 23;
constexpr std::uint8_t kFixedFlag = 0x01;

// The definition's bytes: the first page whole, then what every following
// page of the chain holds after its header.
std::optional<std::vector<std::uint8_t>> DefinitionBytes(PageFile& file, std::uint32_t first) {
  // Joining the pages first lets a column block or name run across a page boundary.
  std::vector<std::uint8_t> bytes;
  std::set<std::uint32_t> seen;
  std::uint32_t number = first;
  while (number != 0) {
    // A page met twice would loop forever, and a 65th page exceeds the limit; both end the read.
    if (!seen.insert(number).second || seen.size() > kMostPages) return std::nullopt;
    const auto page = file.Page(number);
    if (!page || (*page)[0] != kDefinitionPage) return std::nullopt;
    const auto next = U32(*page, kNextPageOffset);
    if (!next) return std::nullopt;
    // The first page keeps its 8 header bytes because the block offsets, such as 43 and 63, count
    // from the page's start.
    const std::size_t from = bytes.empty() ? 0 : kPageHeader;
    bytes.insert(bytes.end(), page->begin() + static_cast<std::ptrdiff_t>(from), page->end());
    number = *next;
  }
  return bytes;
}

}  // namespace

std::optional<TableDefinition> ReadTableDefinition(PageFile& file, std::uint32_t page) {
  // Page 0 marks the end of a chain, so it cannot begin one.
  if (page == 0) return std::nullopt;
  const auto stored = DefinitionBytes(file, page);
  if (!stored) return std::nullopt;
  const Bytes bytes(*stored);

  const auto var_columns = U16(bytes, kVarColumnsOffset);
  const auto column_count = U16(bytes, kColumnCountOffset);
  const auto real_indexes = U32(bytes, kRealIndexCountOffset);
  const auto usage_map = U32(bytes, kUsageMapOffset);
  // The limits are checked before the counts drive the offset arithmetic and the loop.
  if (!var_columns || !column_count || !real_indexes || !usage_map ||
      *column_count > kMostColumns || *real_indexes > kMostRealIndexes) {
    return std::nullopt;
  }

  TableDefinition table;
  table.page = page;
  table.var_columns = *var_columns;
  table.usage_map = *usage_map;
  // With 2 real indexes the column blocks start at 63 + 2 * 12 = 87; 3 columns then put the first
  // name at 87 + 75 = 162.
  std::size_t at = kRealIndexesOffset + *real_indexes * kRealIndexBytes;
  for (std::size_t i = 0; i < *column_count; ++i, at += kColumnBytes) {
    const auto block = Slice(bytes, at, kColumnBytes);
    if (!block) return std::nullopt;
    ColumnDefinition column;
    column.type = (*block)[kTypeAt];
    // These reads need no check of their own: the slice has 25 bytes and the furthest field, at
    // 23, ends exactly there.
    column.number = *U16(*block, kNumberAt);
    column.var_index = *U16(*block, kVarIndexAt);
    column.fixed = ((*block)[kFlagsAt] & kFixedFlag) != 0;
    column.fixed_offset = *U16(*block, kFixedOffsetAt);
    column.length = *U16(*block, kLengthAt);
    table.columns.push_back(column);
  }
  // The names follow, each a byte count and UTF-16LE characters.
  for (ColumnDefinition& column : table.columns) {
    // Names come in the order of the column blocks, so the same index joins each name to its
    // column.
    const auto size = U16(bytes, at);
    // An odd byte count would make the loop below read half a character past the end.
    if (!size || *size % 2 != 0) return std::nullopt;
    const auto name = Slice(bytes, at + 2, *size);
    if (!name) return std::nullopt;
    // Low byte first: 49 00 44 00 gives "ID", and the position then moves on by 2 + 4 bytes.
    for (std::size_t i = 0; i < name->size(); i += 2) {
      column.name += static_cast<wchar_t>((*name)[i] | ((*name)[i + 1] << 8));
    }
    at += 2 + *size;
  }
  return table;
}

}  // namespace quillon::jet

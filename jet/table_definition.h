#pragma once
// A table's definition (its TDEF pages): the columns and where a row keeps
// them, and the pointer to the map of the pages the table owns.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jet/page_file.h"

namespace quillon::jet {

// Column types as a Jet 4 column block names them.
enum class ColumnType : std::uint8_t {
  YesNo = 0x01,
  Byte = 0x02,
  Integer = 0x03,
  Long = 0x04,
  Currency = 0x05,
  Single = 0x06,
  Double = 0x07,
  DateTime = 0x08,
  Binary = 0x09,
  Text = 0x0A,
  Ole = 0x0B,
  Memo = 0x0C,
  Guid = 0x0F,
  Numeric = 0x10,
};

struct ColumnDefinition {
  std::wstring name;
  std::uint8_t type = 0;
  std::uint16_t number = 0;        // its bit in a row's null mask (deleted columns count)
  std::uint16_t var_index = 0;     // its entry in a row's variable-column table
  std::uint16_t fixed_offset = 0;  // where it starts in a row's fixed part, after the count
  std::uint16_t length = 0;        // the declared length in bytes
  bool fixed = false;              // kept in the fixed part rather than the variable one
};

struct TableDefinition {
  std::uint32_t page = 0;
  std::uint16_t var_columns = 0;  // variable-column slots, deleted ones included
  std::vector<ColumnDefinition> columns;
  std::uint32_t usage_map = 0;  // row pointer: page number above, row number in the low byte
};

// Nothing when the pages do not hold a table definition this reader knows.
std::optional<TableDefinition> ReadTableDefinition(PageFile& file, std::uint32_t page);

}  // namespace quillon::jet

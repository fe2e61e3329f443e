#pragma once
// One stored row of a table, cracked by its table definition: the column
// count, the fixed part, the variable part with its offset table, and the
// null mask at the end.
#include <optional>
#include <string>

#include "jet/bytes.h"
#include "jet/jet_field.h"
#include "jet/table_definition.h"

namespace quillon::jet {

// The reader gives these column types: Yes/No, Integer, Long Integer,
// Date/Time and Text.
bool ReadableType(std::uint8_t type);

// A Jet 4 text value: UTF-16LE, or the compressed form that starts with
// FF FE and switches at every 00 byte between one byte a character and
// two. Nothing when the bytes end inside a character.
std::optional<std::wstring> DecodeText(Bytes bytes);

class RowView {
 public:
  // Nothing when the row's own offsets do not fit in its bytes.
  static std::optional<RowView> Crack(Bytes row, const TableDefinition& table);

  // The column's value in this row. A column the row predates is Null (No
  // for Yes/No). Nothing when the type is not readable or the value's
  // bounds lie outside the row.
  std::optional<jet::JetField> Field(const ColumnDefinition& column) const;

 private:
  RowView() = default;
  std::optional<bool> Present(std::uint16_t number) const;

  Bytes row_;
  std::size_t column_count_ = 0;
  Bytes null_mask_;
  std::size_t fixed_end_ = 0;
  std::size_t var_count_ = 0;
  std::size_t var_table_ = 0;  // where entry 0 of the offset table lies
  std::size_t var_end_ = 0;    // the end of the variable data
};

}  // namespace quillon::jet

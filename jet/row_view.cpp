/*
 * Finds a column's value in the raw bytes of a stored row. Crack comes first: it reads the column
 * count at the front, works backwards from the null mask at the end to the offset table, and
 * checks the bounds it finds. Field relies on those bounds to pick a column's bytes, which are
 * then converted by type. A Null field is a valid answer, while an empty optional means a value
 * could not be read. A view holds no copy of the row, so the bytes must outlive it.
 */
#include "jet/row_view.h"

#include <cstring>

namespace quillon::jet {
namespace {

using jet::JetField;

constexpr std::size_t kCountBytes = 2;

// Text as the system holds it: UTF-16 code units; where wchar_t is wider, a
// surrogate pair becomes one character.
std::wstring Widen(const std::u16string& units) {
  std::wstring text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if constexpr (sizeof(wchar_t) >= 4) {
      // The pair D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without
      // its partner is kept as it is.
      if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
          units[i + 1] < 0xE000) {
        text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
        ++i;
        continue;
      }
    }
    text += static_cast<wchar_t>(unit);
  }
  return text;
}

// Yes/No has no size here, as Field answers it from the null mask before asking.
std::optional<std::size_t> FixedSize(const ColumnDefinition& column) {
  switch (static_cast<ColumnType>(column.type)) {
    case ColumnType::Integer:
      return 2;
    case ColumnType::Long:
      return 4;
    case ColumnType::DateTime:
      return 8;
    case ColumnType::Text:
      return column.length;
    default:
      return std::nullopt;
  }
}

// The size checks matter for variable columns, whose slice can have any length; they also make the
// dereferences valid.
std::optional<JetField> Value(const ColumnDefinition& column, Bytes bytes) {
  switch (static_cast<ColumnType>(column.type)) {
    case ColumnType::Integer:
      if (bytes.size() != 2) return std::nullopt;
      return JetField::Integer(static_cast<std::int16_t>(*U16(bytes, 0)));
    case ColumnType::Long:
      if (bytes.size() != 4) return std::nullopt;
      return JetField::Long(static_cast<std::int32_t>(*U32(bytes, 0)));
    case ColumnType::DateTime: {
      if (bytes.size() != 8) return std::nullopt;
      const std::uint64_t bits = *LittleEndian(bytes, 0, 8);
      double days = 0;
      std::memcpy(&days, &bits, sizeof days);
      return JetField::DateTime(days);
    }
    case ColumnType::Text: {
      auto text = DecodeText(bytes);
      if (!text) return std::nullopt;
      return JetField::Text(std::move(*text));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

bool ReadableType(std::uint8_t type) {
  switch (static_cast<ColumnType>(type)) {
    case ColumnType::YesNo:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::DateTime:
    case ColumnType::Text:
      return true;
    default:
      return false;
  }
}

std::optional<std::wstring> DecodeText(Bytes bytes) {
  std::u16string units;
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    bool compressed = true;
    std::size_t i = 2;
    while (i < bytes.size()) {
      // Tested only where a character begins, so a 00 that is the high byte of a two-byte
      // character does not switch. FF FE 41 42 00 43 04 gives A, B and then U+0443.
      if (bytes[i] == 0) {
        compressed = !compressed;
        ++i;
      } else if (compressed) {
        units += static_cast<char16_t>(bytes[i]);
        ++i;
      } else {
        if (i + 1 >= bytes.size()) return std::nullopt;
        units += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        i += 2;
      }
    }
  } else {
    if (bytes.size() % 2 != 0) return std::nullopt;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
      units += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    }
  }
  return Widen(units);
}

std::optional<RowView> RowView::Crack(Bytes row, const TableDefinition& table) {
  const auto count = U16(row, 0);
  if (!count) return std::nullopt;
  RowView view;
  view.row_ = row;
  view.column_count_ = *count;
  const std::size_t mask_size = (view.column_count_ + 7) / 8;
  if (row.size() < kCountBytes + mask_size) return std::nullopt;
  const std::size_t mask_at = row.size() - mask_size;
  view.null_mask_ = row.subspan(mask_at);

  if (table.var_columns == 0) {
    // No variable part: the fixed columns run up to the null mask.
    view.fixed_end_ = mask_at;
    view.var_end_ = mask_at;
    return view;
  }
  // Backwards from the null mask: the number of variable entries, the
  // entries (the first one last), then the end of the variable data.
  if (mask_at < kCountBytes + 2) return std::nullopt;
  // In a 21-byte row with 3 columns and 2 variable entries, the mask is at 20, this count at 18,
  // entry 0 at 16, entry 1 at 14 and the end offset at 12.
  const std::size_t count_at = mask_at - 2;
  view.var_count_ = *U16(row, count_at);
  // Keeps end_at from wrapping below zero and the table from reaching into the column count.
  if (view.var_count_ * 2 + 2 + kCountBytes > count_at) return std::nullopt;
  view.var_table_ = count_at - 2;
  const std::size_t end_at = count_at - view.var_count_ * 2 - 2;
  view.var_end_ = *U16(row, end_at);
  if (view.var_end_ < kCountBytes || view.var_end_ > end_at) return std::nullopt;
  // Variable data begins where the fixed part ends, so entry 0 gives both.
  view.fixed_end_ = view.var_count_ > 0 ? *U16(row, view.var_table_) : view.var_end_;
  if (view.fixed_end_ < kCountBytes || view.fixed_end_ > view.var_end_) return std::nullopt;
  return view;
}

std::optional<bool> RowView::Present(std::uint16_t number) const {
  if (number >= column_count_) return std::nullopt;
  // A set bit means the column has a value; column 10 is bit 2 of byte 1.
  return ((null_mask_[number / 8] >> (number % 8)) & 1) != 0;
}

std::optional<JetField> RowView::Field(const ColumnDefinition& column) const {
  if (!ReadableType(column.type)) return std::nullopt;
  const auto present = Present(column.number);
  // Yes/No values are the null mask's bits themselves.
  if (static_cast<ColumnType>(column.type) == ColumnType::YesNo) {
    return JetField::YesNo(present.value_or(false));
  }
  if (!present || !*present) return JetField::Null();

  if (column.fixed) {
    const auto size = FixedSize(column);
    if (!size) return std::nullopt;
    const std::size_t start = kCountBytes + column.fixed_offset;
    // The start is compared first so that the subtraction cannot wrap.
    if (start > fixed_end_ || *size > fixed_end_ - start) return std::nullopt;
    return Value(column, row_.subspan(start, *size));
  }
  if (column.var_index >= var_count_) return JetField::Null();
  const std::size_t start = *U16(row_, var_table_ - 2 * column.var_index);
  // A value ends where the next entry's begins, the last one at var_end_. With entries 6 and 10
  // and an end of 12, the values are bytes 6 to 9 and 10 to 11.
  const std::size_t end = std::size_t{column.var_index} + 1 < var_count_
                              ? *U16(row_, var_table_ - 2 * (column.var_index + 1u))
                              : var_end_;
  if (start < fixed_end_ || start > end || end > var_end_) return std::nullopt;
  return Value(column, row_.subspan(start, end - start));
}

}  // namespace quillon::jet

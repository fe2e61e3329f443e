// The host's Jet reader: mdbtools' libmdb reads the tables, and the one kind
// of query the tool runs (columns of two tables joined on a key) is done
// here in code, with the engine's value-to-text rules in United States forms.
#include "platform/jet_database.h"

#include <glib.h>
#include <mdbtools.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <vector>

#include "platform/files.h"
#include "platform/posix/jet_header.h"
#include "platform/posix/jet_value_text.h"
#include "platform/posix/native_path.h"

namespace quillon::platform {
namespace {

// --- values -----------------------------------------------------------------

std::uint64_t LittleEndian(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::uint64_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

double DoubleAt(const void* data) {
  const std::uint64_t bits = LittleEndian(data, 8);
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

float SingleAt(const void* data) {
  const auto bits = static_cast<std::uint32_t>(LittleEndian(data, 4));
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

// What the variant conversion to Yes/No makes of a text: the words True
// and False, or a number (any non-zero number is true).
std::optional<bool> TruthOfText(const std::wstring& text) {
  if (SameName(text, L"True")) return true;
  if (SameName(text, L"False")) return false;
  const std::string narrow(text.begin(), text.end());
  char* end = nullptr;
  const double number = std::strtod(narrow.c_str(), &end);
  if (narrow.empty() || end == nullptr || *end != '\0') return std::nullopt;
  return number != 0;
}

FieldValue Number(std::int64_t value) {
  std::string digits = std::to_string(value);
  return FieldValue{false, std::wstring(digits.begin(), digits.end()), value != 0};
}

FieldValue Real(double value, int digits) {
  return FieldValue{false, JetRealText(value, digits), value != 0};
}

FieldValue Text(std::wstring text) {
  auto truth = TruthOfText(text);
  return FieldValue{false, std::move(text), truth};
}

// Owns a string that libmdb allocated.
std::wstring TakeLibraryText(char* text) {
  if (text == nullptr) return {};
  std::wstring wide = FromUtf8(text);
  g_free(text);
  return wide;
}

// One field of a cracked row. Nothing for a type this reader does not know.
std::optional<FieldValue> ValueOf(MdbHandle* mdb, const MdbColumn& column, const MdbField& field) {
  // Yes/No values live in the row's null mask: a set bit is Yes. They are
  // never Null.
  if (column.col_type == MDB_BOOL) {
    const bool yes = field.is_null == 0;
    return FieldValue{false, JetBooleanText(yes), yes};
  }
  if (field.is_null) return FieldValue::Null();
  // A zero-length text is stored as a present value of no bytes; libmdb's
  // bound texts make it look like Null, the null mask tells them apart.
  if (field.siz == 0) {
    if (column.col_type == MDB_TEXT || column.col_type == MDB_MEMO) return Text(L"");
    return std::nullopt;
  }
  const void* data = field.value;
  switch (column.col_type) {
    case MDB_BYTE:
      return Number(static_cast<std::int64_t>(LittleEndian(data, 1)));
    case MDB_INT:
      return Number(static_cast<std::int16_t>(LittleEndian(data, 2)));
    case MDB_LONGINT:
      return Number(static_cast<std::int32_t>(LittleEndian(data, 4)));
    case MDB_MONEY: {
      const auto scaled = static_cast<std::int64_t>(LittleEndian(data, 8));
      return FieldValue{false, JetCurrencyText(scaled), scaled != 0};
    }
    case MDB_FLOAT:
      return Real(SingleAt(data), 7);
    case MDB_DOUBLE:
      return Real(DoubleAt(data), 15);
    case MDB_DATETIME: {
      const double days = DoubleAt(data);
      return FieldValue{false, JetDateText(days), days != 0};
    }
    case MDB_NUMERIC:
      return Text(TakeLibraryText(
          mdb_numeric_to_string(mdb, field.start, column.col_scale, column.col_prec)));
    case MDB_TEXT:
    case MDB_MEMO:
      return Text(TakeLibraryText(
          mdb_col_to_string(mdb, mdb->pg_buf, field.start, column.col_type, field.siz)));
    default:
      return std::nullopt;
  }
}

// --- tables -----------------------------------------------------------------

struct Table {
  std::wstring name;
  std::vector<std::wstring> columns;
  // One cell per column; nothing where the value could not be read.
  std::vector<std::vector<std::optional<FieldValue>>> rows;

  std::optional<std::size_t> Column(std::wstring_view column) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (SameName(columns[i], column)) return i;
    }
    return std::nullopt;
  }
};

struct TableDefDeleter {
  void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

std::optional<Table> ReadTable(MdbHandle* mdb, const std::wstring& name) {
  std::string native = ToUtf8(name);
  std::unique_ptr<MdbTableDef, TableDefDeleter> table(
      mdb_read_table_by_name(mdb, native.data(), MDB_TABLE));
  if (!table || mdb_read_columns(table.get()) == nullptr) return std::nullopt;

  Table result;
  result.name = name;
  const unsigned column_count = table->num_cols;
  for (unsigned i = 0; i < column_count; ++i) {
    const auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
    result.columns.push_back(FromUtf8(column->name));
  }

  mdb_rewind_table(table.get());
  std::vector<MdbField> fields(column_count == 0 ? 1 : column_count);
  while (mdb_fetch_row(table.get())) {
    // The fetch leaves the row's page loaded and the row counted; crack it
    // again to read the null mask that its bound values hide.
    int start = 0;
    size_t size = 0;
    if (table->cur_row == 0 ||
        mdb_find_row(mdb, static_cast<int>(table->cur_row - 1), &start, &size) != 0) {
      return std::nullopt;
    }
    constexpr int kOffsetMask = 0x1FFF;  // the row pointer's upper bits are flags
    const int cracked = mdb_crack_row(table.get(), start & kOffsetMask, size, fields.data());
    if (cracked < 0 || static_cast<unsigned>(cracked) != column_count) return std::nullopt;

    std::vector<std::optional<FieldValue>> row(column_count);
    // Memo values may read other pages into the page buffer, so they come
    // after every value that points into the row's page.
    for (int pass = 0; pass < 2; ++pass) {
      for (unsigned i = 0; i < column_count; ++i) {
        const MdbField& field = fields[i];
        if (field.colnum < 0 || static_cast<unsigned>(field.colnum) >= column_count) continue;
        const auto* column =
            static_cast<MdbColumn*>(g_ptr_array_index(table->columns, field.colnum));
        if ((column->col_type == MDB_MEMO) != (pass == 1)) continue;
        row[static_cast<std::size_t>(field.colnum)] = ValueOf(mdb, *column, field);
      }
    }
    result.rows.push_back(std::move(row));
  }
  return result;
}

// --- the query --------------------------------------------------------------

// SELECT <Table.Column | Table.*>, ... FROM <A> INNER JOIN <B> ON <X.c> = <Y.c> [;]
struct JoinQuery {
  struct Item {
    std::wstring table;
    std::wstring column;  // "*" for every column
  };
  std::vector<Item> items;
  std::wstring left;
  std::wstring right;
  Item on_first;
  Item on_second;
};

std::vector<std::wstring> Tokens(std::wstring_view sql) {
  std::vector<std::wstring> tokens;
  std::size_t i = 0;
  while (i < sql.size()) {
    const wchar_t ch = sql[i];
    if (std::iswspace(ch)) {
      ++i;
    } else if (std::iswalnum(ch) || ch == L'_') {
      std::size_t end = i;
      while (end < sql.size() && (std::iswalnum(sql[end]) || sql[end] == L'_')) ++end;
      tokens.emplace_back(sql.substr(i, end - i));
      i = end;
    } else {
      tokens.emplace_back(1, ch);
      ++i;
    }
  }
  return tokens;
}

std::optional<JoinQuery> ParseJoinQuery(std::wstring_view sql) {
  const std::vector<std::wstring> tokens = Tokens(sql);
  std::size_t at = 0;
  auto next_is = [&](std::wstring_view word) {
    if (at < tokens.size() && SameName(tokens[at], word)) {
      ++at;
      return true;
    }
    return false;
  };
  auto name = [&](std::wstring& out) {
    if (at >= tokens.size() || !(std::iswalnum(tokens[at][0]) || tokens[at][0] == L'_'))
      return false;
    out = tokens[at++];
    return true;
  };
  auto qualified = [&](JoinQuery::Item& item, bool allow_star) {
    if (!name(item.table) || !next_is(L".")) return false;
    if (allow_star && next_is(L"*")) {
      item.column = L"*";
      return true;
    }
    return name(item.column);
  };

  JoinQuery query;
  if (!next_is(L"SELECT")) return std::nullopt;
  do {
    JoinQuery::Item item;
    if (!qualified(item, true)) return std::nullopt;
    query.items.push_back(item);
  } while (next_is(L","));
  if (!next_is(L"FROM") || !name(query.left) || !next_is(L"INNER") || !next_is(L"JOIN") ||
      !name(query.right) || !next_is(L"ON") || !qualified(query.on_first, false) ||
      !next_is(L"=") || !qualified(query.on_second, false)) {
    return std::nullopt;
  }
  next_is(L";");
  if (at != tokens.size()) return std::nullopt;
  return query;
}

class JoinedRecordset final : public JetRecordset {
 public:
  struct OutputColumn {
    std::wstring name;
    int side;  // 0: the first table, 1: the joined one
    std::size_t column;
  };
  using Row = std::pair<std::size_t, std::size_t>;

  JoinedRecordset(Table first, Table second, std::vector<OutputColumn> columns,
                  std::vector<Row> rows)
      : tables_{std::move(first), std::move(second)},
        columns_(std::move(columns)),
        rows_(std::move(rows)) {}

  std::optional<bool> AtEnd() override {
    if (closed_) return std::nullopt;
    return position_ >= rows_.size();
  }

  std::optional<FieldValue> Field(std::wstring_view name) override {
    if (closed_ || position_ >= rows_.size()) return std::nullopt;
    for (const OutputColumn& column : columns_) {
      if (!SameName(column.name, name)) continue;
      const std::size_t row = column.side == 0 ? rows_[position_].first : rows_[position_].second;
      return tables_[column.side].rows[row][column.column];
    }
    return std::nullopt;
  }

  bool MoveNext() override {
    if (closed_ || position_ >= rows_.size()) return false;
    ++position_;
    return true;
  }

  void Close() override { closed_ = true; }

 private:
  Table tables_[2];
  std::vector<OutputColumn> columns_;
  std::vector<Row> rows_;
  std::size_t position_ = 0;
  bool closed_ = false;
};

// The text a join compares; nothing for Null or an unreadable value, which
// match no row.
std::optional<std::wstring> JoinKey(const std::optional<FieldValue>& value) {
  if (!value || value->is_null) return std::nullopt;
  return value->text;
}

std::unique_ptr<JetRecordset> RunJoin(MdbHandle* mdb, const JoinQuery& query) {
  auto first = ReadTable(mdb, query.left);
  auto second = ReadTable(mdb, query.right);
  if (!first || !second) return nullptr;
  const Table* tables[2] = {&*first, &*second};
  auto side_of = [&](const std::wstring& table) -> std::optional<int> {
    if (SameName(table, first->name)) return 0;
    if (SameName(table, second->name)) return 1;
    return std::nullopt;
  };

  std::vector<JoinedRecordset::OutputColumn> columns;
  for (const JoinQuery::Item& item : query.items) {
    const auto side = side_of(item.table);
    if (!side) return nullptr;
    const Table& table = *tables[*side];
    if (item.column == L"*") {
      for (std::size_t i = 0; i < table.columns.size(); ++i) {
        columns.push_back({table.columns[i], *side, i});
      }
    } else {
      const auto index = table.Column(item.column);
      if (!index) return nullptr;
      columns.push_back({table.columns[*index], *side, *index});
    }
  }
  // A column name that two selected columns share is reached by its table's
  // name too, as the engine names such fields.
  for (auto& column : columns) {
    const auto same = std::count_if(columns.begin(), columns.end(), [&](const auto& other) {
      return SameName(other.name, column.name);
    });
    if (same > 1) column.name = tables[column.side]->name + L"." + column.name;
  }

  const auto first_side = side_of(query.on_first.table);
  const auto second_side = side_of(query.on_second.table);
  if (!first_side || !second_side || *first_side == *second_side) return nullptr;
  const auto first_key = tables[*first_side]->Column(query.on_first.column);
  const auto second_key = tables[*second_side]->Column(query.on_second.column);
  if (!first_key || !second_key) return nullptr;
  const std::size_t left_key = *first_side == 0 ? *first_key : *second_key;
  const std::size_t right_key = *first_side == 0 ? *second_key : *first_key;

  // The joined table's rows in their stored order, each with the rows of
  // the first table that share its key; a row without a partner is left out.
  std::vector<JoinedRecordset::Row> rows;
  for (std::size_t r = 0; r < second->rows.size(); ++r) {
    const auto key = JoinKey(second->rows[r][right_key]);
    if (!key) continue;
    for (std::size_t l = 0; l < first->rows.size(); ++l) {
      if (JoinKey(first->rows[l][left_key]) == key) rows.emplace_back(l, r);
    }
  }
  return std::make_unique<JoinedRecordset>(std::move(*first), std::move(*second),
                                           std::move(columns), std::move(rows));
}

// --- the database -----------------------------------------------------------

struct HandleDeleter {
  void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};

class HostJetDatabase final : public JetDatabase {
 public:
  explicit HostJetDatabase(MdbHandle* mdb) : mdb_(mdb) {}

  std::unique_ptr<JetRecordset> OpenRecordset(const std::wstring& sql) override {
    const auto query = ParseJoinQuery(sql);
    if (!query) return nullptr;
    return RunJoin(mdb_.get(), *query);
  }

 private:
  std::unique_ptr<MdbHandle, HandleDeleter> mdb_;
};

}  // namespace

std::unique_ptr<JetDatabase> JetDatabase::Open(const std::wstring& path,
                                               const std::wstring& connect) {
  if (!FileExists(path)) return nullptr;
  const std::string native = NativePath(path);
  std::string header(kJetHeaderBytes, '\0');
  {
    std::ifstream in(native, std::ios::binary);
    if (!in.read(header.data(), static_cast<std::streamsize>(header.size()))) return nullptr;
  }
  // The password is checked before libmdb reads anything else of the file.
  if (!JetPasswordMatches(header, PasswordFromConnect(connect))) return nullptr;

  // Without MDB_WRITABLE libmdb opens the file for reading only.
  MdbHandle* mdb = mdb_open(native.c_str(), MDB_NOFLAGS);
  if (mdb == nullptr) return nullptr;
  auto database = std::make_unique<HostJetDatabase>(mdb);
  if (mdb_read_catalog(mdb, MDB_TABLE) == nullptr) return nullptr;
  return database;
}

}  // namespace quillon::platform

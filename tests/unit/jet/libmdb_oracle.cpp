/*
 * Reads Access files through libmdb and returns plain tables that the tests compare with the
 * project's own reader. Every call opens the file afresh, loads its catalog, finds the table by
 * name and walks its rows, so no state passes between calls. One path cracks each row itself to
 * get typed values with Null kept apart from empty text; the other lets libmdb convert bound
 * columns to text, where that difference is lost. An empty optional for a table means that libmdb
 * could not read it.
 */
#include "tests/unit/jet/libmdb_oracle.h"

#include <glib.h>
#include <mdbtools.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/posix/native_path.h"

namespace quillon::test {
namespace {

using jet::JetField;

struct HandleDeleter {
  void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
using Handle = std::unique_ptr<MdbHandle, HandleDeleter>;

struct TableDefDeleter {
  void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

// Builds the value from the last byte down, so the host's byte order and the data's alignment
// don't matter: bytes 00 80 give 0x8000, which the cast for MDB_INT turns into -32768. A size
// above 8 would shift bytes out.
std::uint64_t LittleEndian(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::uint64_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

// Takes ownership of the string: it is copied, then released with g_free, so the caller must not
// use the pointer again. Null gives an empty text.
std::wstring TakeLibraryText(char* text) {
  if (text == nullptr) return {};
  std::wstring wide = platform::FromUtf8(text);
  g_free(text);
  return wide;
}

// One field of a cracked row, for the five compared types.
std::optional<JetField> ValueOf(MdbHandle* mdb, const MdbColumn& column, const MdbField& field) {
  // Yes/No values live in the row's null mask: a set bit is Yes.
  if (column.col_type == MDB_BOOL) return JetField::YesNo(field.is_null == 0);
  // Types outside the comparison give nullopt before the null flag is looked at, so nullopt stays
  // distinct from JetField::Null.
  switch (column.col_type) {
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_DATETIME:
    case MDB_TEXT:
      break;
    default:
      return std::nullopt;
  }
  if (field.is_null) return JetField::Null();
  const void* data = field.value;
  if (data == nullptr) return std::nullopt;
  switch (column.col_type) {
    case MDB_INT:
      return JetField::Integer(static_cast<std::int16_t>(LittleEndian(data, 2)));
    case MDB_LONGINT:
      return JetField::Long(static_cast<std::int32_t>(LittleEndian(data, 4)));
    case MDB_DATETIME: {
      // The eight bytes are copied bit for bit into the double, so dates can be compared exactly,
      // without passing through text.
      const std::uint64_t bits = LittleEndian(data, 8);
      double days = 0;
      std::memcpy(&days, &bits, sizeof days);
      return JetField::DateTime(days);
    }
    default:
      // A zero-length text is a present value of no bytes.
      if (field.siz == 0) return JetField::Text(L"");
      // The text is decoded out of the handle's current page buffer at field.start, so this must
      // run before another fetch replaces that page.
      return JetField::Text(TakeLibraryText(
          mdb_col_to_string(mdb, mdb->pg_buf, field.start, column.col_type, field.siz)));
  }
}

// A file whose catalog cannot be read ends as a null handle too, so callers need just one check.
Handle OpenFile(const std::filesystem::path& file) {
  Handle mdb(mdb_open(file.c_str(), MDB_NOFLAGS));
  if (mdb && mdb_read_catalog(mdb.get(), MDB_TABLE) == nullptr) mdb.reset();
  return mdb;
}

}  // namespace

std::vector<std::wstring> OracleTableNames(const std::filesystem::path& file) {
  std::vector<std::wstring> names;
  const Handle mdb = OpenFile(file);
  if (!mdb) return names;
  for (unsigned i = 0; i < mdb->num_catalog; ++i) {
    auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
    if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry)) {
      names.push_back(platform::FromUtf8(entry->object_name));
    }
  }
  return names;
}

std::optional<OracleTable> OracleReadTable(const std::filesystem::path& file,
                                           const std::wstring& name) {
  const Handle mdb = OpenFile(file);
  if (!mdb) return std::nullopt;
  std::string native = platform::ToUtf8(name);
  // Declared after the handle, so it is destroyed first: the table definition is freed while its
  // database is still open.
  std::unique_ptr<MdbTableDef, TableDefDeleter> table(
      mdb_read_table_by_name(mdb.get(), native.data(), MDB_TABLE));
  if (!table || mdb_read_columns(table.get()) == nullptr) return std::nullopt;

  OracleTable result;
  const unsigned column_count = table->num_cols;
  for (unsigned i = 0; i < column_count; ++i) {
    const auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
    result.columns.push_back(platform::FromUtf8(column->name));
  }

  mdb_rewind_table(table.get());
  // A row cracks into a field per stored column, deleted ones included.
  std::vector<MdbField> fields(4096);
  while (mdb_fetch_row(table.get())) {
    // The fetch leaves the row's page loaded and the row counted; crack it
    // again to read the null mask that its bound values hide.
    int start = 0;
    size_t size = 0;
    // The fetch has already moved cur_row past the row it returned, hence the minus one; at zero
    // the subtraction would wrap.
    if (table->cur_row == 0 ||
        mdb_find_row(mdb.get(), static_cast<int>(table->cur_row - 1), &start, &size) != 0) {
      return std::nullopt;
    }
    constexpr int kOffsetMask = 0x1FFF;  // the row pointer's upper bits are flags
    const int cracked = mdb_crack_row(table.get(), start & kOffsetMask, size, fields.data());
    if (cracked < 0) return std::nullopt;
    // A moved row is fetched from where it now lives, but the row found
    // again is the pointer left in its place: no values to compare.
    if (static_cast<unsigned>(cracked) < column_count) {
      // The empty row keeps the row count and the later indexes in step; CompareTable reports it
      // as a row libmdb cannot crack.
      result.rows.emplace_back();
      continue;
    }

    // Fields are placed by colnum, not by their order in the cracked row, and a column that gets
    // no field stays nullopt.
    std::vector<std::optional<JetField>> row(column_count);
    for (int i = 0; i < cracked; ++i) {
      const MdbField& field = fields[static_cast<std::size_t>(i)];
      if (field.colnum < 0 || static_cast<unsigned>(field.colnum) >= column_count) continue;
      const auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, field.colnum));
      row[static_cast<std::size_t>(field.colnum)] = ValueOf(mdb.get(), *column, field);
    }
    result.rows.push_back(std::move(row));
  }
  return result;
}

std::optional<OracleTextTable> OracleReadTableText(const std::filesystem::path& file,
                                                   const std::wstring& name) {
  const Handle mdb = OpenFile(file);
  if (!mdb) return std::nullopt;
  // Both formats must match what BoundText writes for the reader's fields, or equal values would
  // compare as different.
  mdb_set_date_fmt(mdb.get(), "%Y-%m-%d %H:%M:%S");
  mdb_set_boolean_fmt_numbers(mdb.get());
  std::string native = platform::ToUtf8(name);
  std::unique_ptr<MdbTableDef, TableDefDeleter> table(
      mdb_read_table_by_name(mdb.get(), native.data(), MDB_TABLE));
  if (!table || mdb_read_columns(table.get()) == nullptr) return std::nullopt;

  OracleTextTable result;
  const unsigned column_count = table->num_cols;
  // libmdb keeps the addresses bound below and writes through them on each fetch, so both vectors
  // get their full size first and must not be resized while rows are read.
  std::vector<std::vector<char>> buffers(column_count, std::vector<char>(MDB_BIND_SIZE));
  std::vector<int> lengths(column_count);
  for (unsigned i = 0; i < column_count; ++i) {
    const auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
    result.columns.push_back(platform::FromUtf8(column->name));
    result.types.push_back(static_cast<std::uint8_t>(column->col_type));
    mdb_bind_column(table.get(), static_cast<int>(i + 1), buffers[i].data(), &lengths[i]);
  }
  mdb_rewind_table(table.get());
  while (mdb_fetch_row(table.get())) {
    std::vector<std::optional<std::wstring>> row(column_count);
    for (unsigned i = 0; i < column_count; ++i) {
      // Length zero covers Null and empty text alike, and BoundText maps both to nullopt as well.
      if (lengths[i] > 0) {
        row[i] = platform::FromUtf8(
            std::string_view(buffers[i].data(), static_cast<std::size_t>(lengths[i])));
      }
    }
    result.rows.push_back(std::move(row));
  }
  return result;
}

}  // namespace quillon::test

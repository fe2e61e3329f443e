#pragma once
// The project's own read-only Jet 4 reader. It opens a file shared for
// reading, writing and deletion, never locks it and creates no .ldb; it
// reads the header (format, page encryption, password), the system catalog
// (MSysObjects) to find tables by name, their definitions, the pages their
// usage maps list and the live rows on them. Whatever it does not know it
// refuses as Unsupported rather than guess: another format or page size,
// encrypted pages, a column type it does not read (a long value among
// them), a page or an offset that does not fit.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/jet_field.h"
#include "jet/page_file.h"
#include "jet/table_definition.h"

namespace quillon::jet {

enum class OpenResult {
  Ok,
  WrongPassword,
  CannotOpen,   // missing, or the system would not open it
  Unsupported,  // not a file this reader knows
};

enum class ReadResult {
  Ok,
  NoSuchTable,
  Unsupported,
};

struct Column {
  std::wstring name;
  std::uint8_t type = 0;  // a ColumnType
  bool readable = false;  // one of the types ReadTable gives
};

struct TableRows {
  // Per requested column: false when the table has no column of that name.
  std::vector<bool> found;
  // The live rows in stored order (the pages in the order the usage map
  // lists them, the rows in the order each page lists them); per requested
  // column the value, or nothing for a column the table lacks.
  std::vector<std::vector<std::optional<jet::JetField>>> rows;
};

class Database {
 public:
  struct Opened {
    OpenResult result = OpenResult::CannotOpen;
    std::unique_ptr<Database> database;  // set for Ok only
  };
  static Opened Open(const std::wstring& path, std::wstring_view password);

  // The user tables (not the system ones); nothing when the catalog is damaged.
  std::optional<std::vector<std::wstring>> TableNames();
  // A table's columns in their stored order.
  ReadResult Columns(std::wstring_view table, std::vector<Column>& columns);
  // Every live row of a table, the named columns only (names ignore letter
  // case). Unsupported when a requested column is of a type this reader does
  // not give or a page or row of the table is damaged.
  ReadResult ReadTable(std::wstring_view table, const std::vector<std::wstring>& columns,
                       TableRows& rows);

 private:
  struct CatalogEntry {
    std::wstring name;
    std::uint32_t page;
    bool system;
  };
  explicit Database(PageFile file) : file_(std::move(file)) {}
  bool ReadCatalog();
  // Every live row of a table, cracked; false when a page or row is damaged.
  template <typename Visit>
  bool ForEachRow(const TableDefinition& table, Visit visit);
  ReadResult Definition(std::wstring_view table, std::optional<TableDefinition>& definition);

  PageFile file_;
  std::vector<CatalogEntry> catalog_;
};

// Names compared as Jet compares them: letter case ignored.
bool SameName(std::wstring_view a, std::wstring_view b);

}  // namespace quillon::jet

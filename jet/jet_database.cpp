/*
 * Turns table and column names into rows of typed values. Open checks the header and password,
 * then reads the catalog into catalog_, so a Database it hands out has its table list complete.
 * Later calls look a name up there and read that table's definition from its page; for rows they
 * walk the usage map, the data pages and their slots, and crack the bytes with RowView. The
 * catalog itself is read by the same walk. Pages come from file_, which keeps them for later
 * calls.
 */
#include "jet/jet_database.h"

#include <algorithm>
#include <cwctype>

#include "jet/data_page.h"
#include "jet/jet_header.h"
#include "jet/row_view.h"
#include "platform/files.h"

namespace quillon::jet {
namespace {

using jet::JetField;

// MSysObjects, the catalog, is defined on page 2 of every file.
constexpr std::uint32_t kCatalogPage = 2;
constexpr std::int16_t kTableObject = 1;
// Flags that mark a system table.
constexpr std::uint32_t kSystemFlags = 0x80000002u;

// The result points into table.columns, so the definition must outlive it; null when no column
// matches.
const ColumnDefinition* FindColumn(const TableDefinition& table, std::wstring_view name) {
  for (const ColumnDefinition& column : table.columns) {
    if (SameName(column.name, name)) return &column;
  }
  return nullptr;
}

}  // namespace

bool SameName(std::wstring_view a, std::wstring_view b) {
  // The lengths are compared first because std::equal is given no end for b and would read past a
  // shorter one.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

Database::Opened Database::Open(const std::wstring& path, std::wstring_view password) {
  Opened opened;
  auto input = platform::InputFile::Open(path);
  if (!input) return opened;
  const auto size = input->Size();
  if (!size) return opened;
  PageFile file(std::move(input), *size);

  // Up to here a failure reports CannotOpen; from here on the early returns report Unsupported
  // unless they set another result.
  opened.result = OpenResult::Unsupported;
  const auto header = file.Page(0);
  if (!header) return opened;
  switch (CheckHeader(*header, password)) {
    case HeaderCheck::Jet4:
      break;
    case HeaderCheck::WrongPassword:
      opened.result = OpenResult::WrongPassword;
      return opened;
    case HeaderCheck::Unknown:
      return opened;
  }
  std::unique_ptr<Database> database(new Database(std::move(file)));
  if (!database->ReadCatalog()) return opened;
  opened.result = OpenResult::Ok;
  opened.database = std::move(database);
  return opened;
}

// Visit returns false to stop, which makes the walk itself fail. Rows visited before a failure are
// not taken back, so callers drop what they collected: ReadTable clears its rows and Open discards
// the database.
template <typename Visit>
bool Database::ForEachRow(const TableDefinition& table, Visit visit) {
  const auto pages = MappedPages(file_, table.usage_map);
  if (!pages) return false;
  for (const std::uint32_t number : *pages) {
    const auto page = file_.Page(number);
    if (!page) return false;
    // A map may also list pages the table holds for other uses (its long
    // values, pages it freed): only its own data pages carry its rows.
    if ((*page)[0] != kDataPage || OwnerOf(*page) != table.page) continue;
    const auto slots = RowSlots(*page);
    if (!slots) return false;
    for (std::size_t i = 0; i < slots->size(); ++i) {
      const RowSlot& slot = (*slots)[i];
      if (slot.deleted) continue;
      // The row pointer is the page number shifted up by 8 with the slot index below it: slot 3 of
      // page 0x12 is 0x1203. Passing table.page keeps a moved row from being followed into another
      // table.
      const auto bytes = RowAt(file_, (number << 8) | static_cast<std::uint32_t>(i), table.page);
      if (!bytes) return false;
      const auto row = RowView::Crack(*bytes, table);
      if (!row || !visit(*row)) return false;
    }
  }
  return true;
}

bool Database::ReadCatalog() {
  const auto catalog = ReadTableDefinition(file_, kCatalogPage);
  if (!catalog) return false;
  const ColumnDefinition* id = FindColumn(*catalog, L"Id");
  const ColumnDefinition* name = FindColumn(*catalog, L"Name");
  const ColumnDefinition* type = FindColumn(*catalog, L"Type");
  const ColumnDefinition* flags = FindColumn(*catalog, L"Flags");
  if (!id || !name || !type || !flags) return false;
  return ForEachRow(*catalog, [&](const RowView& row) {
    const auto id_value = row.Field(*id);
    const auto name_value = row.Field(*name);
    const auto type_value = row.Field(*type);
    const auto flags_value = row.Field(*flags);
    if (!id_value || !name_value || !type_value || !flags_value) return false;
    // A Null Type is skipped here as well, while a field that could not be read has already failed
    // the walk above.
    if (type_value->type != JetField::Type::Integer || type_value->number != kTableObject) {
      return true;
    }
    if (id_value->type != JetField::Type::Long || name_value->type != JetField::Type::Text) {
      return false;
    }
    // A signed value works too: -2147483648 becomes 0x80000000, which meets the mask. A Null
    // leaves number at 0, so the table counts as a user table.
    const auto object_flags = static_cast<std::uint32_t>(flags_value->number);
    // The Id doubles as the page number of the table's definition, which Definition reads.
    catalog_.push_back({name_value->text, static_cast<std::uint32_t>(id_value->number),
                        (object_flags & kSystemFlags) != 0});
    return true;
  });
}

std::optional<std::vector<std::wstring>> Database::TableNames() {
  std::vector<std::wstring> names;
  for (const CatalogEntry& entry : catalog_) {
    if (!entry.system) names.push_back(entry.name);
  }
  return names;
}

ReadResult Database::Definition(std::wstring_view table,
                                std::optional<TableDefinition>& definition) {
  // System tables are found here too; only TableNames leaves them out.
  const auto entry = std::find_if(catalog_.begin(), catalog_.end(),
                                  [&](const CatalogEntry& e) { return SameName(e.name, table); });
  if (entry == catalog_.end()) return ReadResult::NoSuchTable;
  definition = ReadTableDefinition(file_, entry->page);
  return definition ? ReadResult::Ok : ReadResult::Unsupported;
}

ReadResult Database::Columns(std::wstring_view table, std::vector<Column>& columns) {
  std::optional<TableDefinition> definition;
  const ReadResult result = Definition(table, definition);
  if (result != ReadResult::Ok) return result;
  columns.clear();
  for (const ColumnDefinition& column : definition->columns) {
    columns.push_back({column.name, column.type, ReadableType(column.type)});
  }
  return ReadResult::Ok;
}

ReadResult Database::ReadTable(std::wstring_view table, const std::vector<std::wstring>& columns,
                               TableRows& rows) {
  std::optional<TableDefinition> definition;
  const ReadResult result = Definition(table, definition);
  if (result != ReadResult::Ok) return result;
  std::vector<const ColumnDefinition*> wanted;
  rows = TableRows{};
  for (const std::wstring& name : columns) {
    const ColumnDefinition* column = FindColumn(*definition, name);
    if (column != nullptr && !ReadableType(column->type)) return ReadResult::Unsupported;
    // A missing column keeps its place as a null pointer, so wanted, found and each row's values
    // share the index of the request.
    wanted.push_back(column);
    rows.found.push_back(column != nullptr);
  }
  const bool whole = ForEachRow(*definition, [&](const RowView& row) {
    std::vector<std::optional<JetField>> values;
    for (const ColumnDefinition* column : wanted) {
      if (column == nullptr) {
        // An empty optional marks a missing column; a stored Null is a JetField of type Null
        // instead.
        values.emplace_back();
        continue;
      }
      auto value = row.Field(*column);
      if (!value) return false;
      values.push_back(std::move(value));
    }
    rows.rows.push_back(std::move(values));
    return true;
  });
  if (!whole) {
    rows = TableRows{};
    return ReadResult::Unsupported;
  }
  return ReadResult::Ok;
}

}  // namespace quillon::jet

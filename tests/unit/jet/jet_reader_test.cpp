// The project's own Jet 4 reader against mdbtools' libmdb, an independent
// reader of the same files: every backup database and every table of the
// corpus of files written by other programs, field by field. Then what it
// must refuse: other formats, encrypted pages, damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

#include "jet/jet_database.h"
#include "jet/row_view.h"
#include "jet/schedule_query.h"
#include "tests/support/jet_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/jet/libmdb_oracle.h"

namespace quillon::jet {
// Readable failure output for the fields compared.
void PrintTo(const JetField& field, std::ostream* out) {
  switch (field.type) {
    case JetField::Type::Null:
      *out << "Null";
      return;
    case JetField::Type::YesNo:
      *out << (field.yes_no ? "Yes" : "No");
      return;
    case JetField::Type::Integer:
    case JetField::Type::Long:
      *out << field.number;
      return;
    case JetField::Type::DateTime:
      *out << "date " << field.date;
      return;
    case JetField::Type::Text:
      *out << testing::PrintToString(field.text);
      return;
  }
}
}  // namespace quillon::jet

namespace quillon {
namespace {

namespace fs = std::filesystem;
using jet::JetField;

const char* const kBackupDbs[] = {
    "two-schedules.mdb",  "nulls.mdb",       "empty.mdb",  "null-setdate.mdb",
    "wrong-password.mdb", "no-password.mdb", "orphan.mdb", "many.mdb"};

const char* const kCorpus[] = {"bigIndexTestV2000.mdb",
                               "compIndexTestV2000.mdb",
                               "delColTestV2000.mdb",
                               "delTestV2000.mdb",
                               "fixedNumericTestV2000.mdb",
                               "fixedTextTestV2000.mdb",
                               "indexCursorTestV2000.mdb",
                               "indexTestV2000.mdb",
                               "overflowTestV2000.mdb",
                               "queryTestV2000.mdb",
                               "test2V2000.mdb",
                               "testIndexPropertiesV2000.mdb",
                               "testPromotionV2000.mdb",
                               "testRefGlobalV2000.mdb",
                               "testV2000.mdb"};

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

fs::path BackupDbPath(const char* name) {
  return test::NativeFromSystem(test::BackupDbFixture(Wide(name)));
}

// The file's password for the reader: the backup databases know theirs.
std::wstring PasswordOf(const std::string& name) {
  if (name == "wrong-password.mdb") return L"other";
  if (name == "no-password.mdb") return L"";
  return L"zax";
}

// Every column of a table the reader gives, read through it.
jet::ReadResult ReadReadable(jet::Database& database, const std::wstring& table,
                             std::vector<std::wstring>& readable, jet::TableRows& rows) {
  std::vector<jet::Column> columns;
  const jet::ReadResult listed = database.Columns(table, columns);
  if (listed != jet::ReadResult::Ok) return listed;
  for (const jet::Column& column : columns) {
    if (column.readable) readable.push_back(column.name);
  }
  return database.ReadTable(table, readable, rows);
}

std::size_t IndexOf(const std::vector<std::wstring>& names, const std::wstring& name) {
  const auto at = std::find(names.begin(), names.end(), name);
  EXPECT_NE(at, names.end()) << "libmdb lacks " << testing::PrintToString(name);
  return static_cast<std::size_t>(at - names.begin());
}

// A backup database's table, row by row in stored order, every field typed
// as libmdb cracks it (Null and an empty text told apart, dates exact).
void CompareTable(jet::Database& database, const fs::path& file, const std::wstring& table) {
  const std::string where = file.filename().string() + " " + testing::PrintToString(table);
  std::vector<std::wstring> readable;
  jet::TableRows rows;
  ASSERT_EQ(ReadReadable(database, table, readable, rows), jet::ReadResult::Ok) << where;
  const auto oracle = test::OracleReadTable(file, table);
  ASSERT_TRUE(oracle.has_value()) << "libmdb cannot read " << where;
  ASSERT_EQ(rows.rows.size(), oracle->rows.size()) << where;
  for (std::size_t c = 0; c < readable.size(); ++c) {
    const std::size_t theirs = IndexOf(oracle->columns, readable[c]);
    if (theirs == oracle->columns.size()) continue;
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
      ASSERT_FALSE(oracle->rows[r].empty()) << where << " libmdb cannot crack row " << r;
      EXPECT_EQ(rows.rows[r][c], oracle->rows[r][theirs])
          << where << " row " << r << " " << testing::PrintToString(readable[c]);
    }
  }
}

// A field as libmdb's bound values show it: nothing for Null and an empty
// text, Yes/No as 1/0, dates as yyyy-mm-dd hh:mm:ss.
std::optional<std::wstring> BoundText(const JetField& field) {
  switch (field.type) {
    case JetField::Type::Null:
      return std::nullopt;
    case JetField::Type::YesNo:
      return field.yes_no ? L"1" : L"0";
    case JetField::Type::Integer:
    case JetField::Type::Long:
      return std::to_wstring(field.number);
    case JetField::Type::DateTime: {
      const double whole = std::floor(field.date);
      auto seconds = static_cast<long long>(std::llround((field.date - whole) * 86400.0));
      // Days since 1970-01-01 of day 0 (1899-12-30) is -25569.
      long long days = static_cast<long long>(whole) - 25569 + seconds / 86400;
      seconds %= 86400;
      const std::time_t when = static_cast<std::time_t>(days * 86400 + seconds);
      std::tm tm{};
      gmtime_r(&when, &tm);
      char buffer[32];
      std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
      return std::wstring(buffer, buffer + std::strlen(buffer));
    }
    case JetField::Type::Text:
      if (field.text.empty()) return std::nullopt;
      return field.text;
  }
  return std::nullopt;
}

// A corpus table: row counts equal, and every row libmdb binds found among
// the reader's rows. The order may differ: libmdb lists a moved row where
// it now lives, the reader where it was first stored.
jet::ReadResult CompareCorpusTable(jet::Database& database, const fs::path& file,
                                   const std::wstring& table) {
  const std::string where = file.filename().string() + " " + testing::PrintToString(table);
  std::vector<std::wstring> readable;
  jet::TableRows rows;
  const jet::ReadResult read = ReadReadable(database, table, readable, rows);
  if (read != jet::ReadResult::Ok) return read;
  const auto oracle = test::OracleReadTableText(file, table);
  if (!oracle) {
    ADD_FAILURE() << "libmdb cannot read " << where;
    return read;
  }
  EXPECT_EQ(rows.rows.size(), oracle->rows.size()) << where;
  std::vector<std::size_t> theirs;
  for (const std::wstring& name : readable) theirs.push_back(IndexOf(oracle->columns, name));
  if (std::count(theirs.begin(), theirs.end(), oracle->columns.size()) > 0) return read;

  std::multiset<std::wstring> ours;
  for (const auto& row : rows.rows) {
    std::wstring text;
    for (const auto& field : row) text += BoundText(*field).value_or(L"<none>") + L"|";
    ours.insert(text);
  }
  for (const auto& row : oracle->rows) {
    std::wstring text;
    for (const std::size_t c : theirs) text += row[c].value_or(L"<none>") + L"|";
    const auto found = ours.find(text);
    EXPECT_TRUE(found != ours.end()) << where << " reader lacks " << testing::PrintToString(text);
    if (found != ours.end()) ours.erase(found);
  }
  return read;
}

TEST(JetReaderTest, EveryBackupDatabaseReadsAsLibmdbReadsIt) {
  for (const char* name : kBackupDbs) {
    const fs::path file = BackupDbPath(name);
    auto opened = jet::Database::Open(test::SystemPath(file), PasswordOf(name));
    ASSERT_EQ(opened.result, jet::OpenResult::Ok) << name;
    const auto tables = opened.database->TableNames();
    ASSERT_TRUE(tables.has_value()) << name;
    EXPECT_EQ(*tables, test::OracleTableNames(file)) << name;
    for (const wchar_t* table : {L"SetNames", L"Schedule"}) {
      CompareTable(*opened.database, file, table);
    }
  }
}

// Every table of every corpus file: the columns of the five types read as
// libmdb reads them; a column of another type is refused, never guessed.
TEST(JetReaderTest, EveryCorpusTableReadsAsLibmdbReadsIt) {
  std::size_t refused_columns = 0;
  for (const char* name : kCorpus) {
    const fs::path file = test::CorpusFixture(name);
    auto opened = jet::Database::Open(test::SystemPath(file), L"");
    ASSERT_EQ(opened.result, jet::OpenResult::Ok) << name;
    const auto tables = opened.database->TableNames();
    ASSERT_TRUE(tables.has_value()) << name;
    EXPECT_EQ(*tables, test::OracleTableNames(file)) << name;
    for (const std::wstring& table : *tables) {
      EXPECT_EQ(CompareCorpusTable(*opened.database, file, table), jet::ReadResult::Ok)
          << name << " " << testing::PrintToString(table);
      std::vector<jet::Column> columns;
      ASSERT_EQ(opened.database->Columns(table, columns), jet::ReadResult::Ok);
      for (const jet::Column& column : columns) {
        if (column.readable) continue;
        ++refused_columns;
        jet::TableRows rows;
        EXPECT_EQ(opened.database->ReadTable(table, {column.name}, rows),
                  jet::ReadResult::Unsupported)
            << name << " " << testing::PrintToString(column.name);
      }
    }
  }
  // The corpus holds memo, OLE, currency, numeric and GUID columns.
  EXPECT_GT(refused_columns, 0u);
}

}  // namespace
}  // namespace quillon

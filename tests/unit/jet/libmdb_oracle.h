#pragma once
// mdbtools' libmdb as an independent reader of the same Jet files: the
// oracle the project's own reader is checked against, field by field.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "jet/jet_field.h"

namespace quillon::test {

struct OracleTable {
  std::vector<std::wstring> columns;
  // Per column: the value for the five types the project's reader gives;
  // nothing for another type (not compared). A row libmdb fetches but
  // cannot crack again (a moved row) is empty.
  std::vector<std::vector<std::optional<jet::JetField>>> rows;
};

// A whole table as libmdb's bound values give it (as mdb-export prints
// them): every row, moved rows and tables with deleted columns included, but
// a Null and an empty text alike (both nothing) and dates to the second.
// Per column the text, or nothing; types other than the five: nothing.
struct OracleTextTable {
  std::vector<std::wstring> columns;
  std::vector<std::uint8_t> types;  // libmdb's type codes, as the file's
  std::vector<std::vector<std::optional<std::wstring>>> rows;
};
std::optional<OracleTextTable> OracleReadTableText(const std::filesystem::path& file,
                                                   const std::wstring& table);

// The user tables of a file, as libmdb's catalog lists them.
std::vector<std::wstring> OracleTableNames(const std::filesystem::path& file);
// A whole table; nothing when libmdb cannot read it.
std::optional<OracleTable> OracleReadTable(const std::filesystem::path& file,
                                           const std::wstring& table);

}  // namespace quillon::test

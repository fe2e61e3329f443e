// libFuzzer: a whole file handed to the Jet reader as backup.mdb, then every
// table read: its columns, its rows (all of them, then the readable ones)
// and the schedule query. Whatever the bytes, the reader answers or refuses;
// it never reads out of bounds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "jet/jet_database.h"
#include "jet/schedule_query.h"
#include "platform/text.h"

namespace {

// One file per process, rewritten for every input: the reader opens files
// by name as the tool does.
const std::string& InputPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string p = std::string(dir != nullptr ? dir : "/tmp") + "/jet_reader_fuzz." +
                    std::to_string(::getpid()) + ".mdb";
    std::atexit([] { std::remove(InputPath().c_str()); });
    return p;
  }();
  return path;
}

void ReadEveryTable(quillon::jet::Database& database) {
  const auto tables = database.TableNames();
  if (!tables) return;
  for (const std::wstring& table : *tables) {
    std::vector<quillon::jet::Column> columns;
    if (database.Columns(table, columns) != quillon::jet::ReadResult::Ok) continue;
    std::vector<std::wstring> all;
    std::vector<std::wstring> readable;
    for (const auto& column : columns) {
      all.push_back(column.name);
      if (column.readable) readable.push_back(column.name);
    }
    quillon::jet::TableRows rows;
    if (database.ReadTable(table, all, rows) == quillon::jet::ReadResult::Ok &&
        rows.found.size() != all.size()) {
      std::abort();
    }
    rows = {};
    if (database.ReadTable(table, readable, rows) == quillon::jet::ReadResult::Ok) {
      for (const auto& row : rows.rows) {
        if (row.size() != readable.size()) std::abort();
      }
    }
  }
  const auto query = quillon::jet::RunScheduleQuery(database);
  if (query.result == quillon::jet::ScheduleQuery::Result::Ok && query.rows == nullptr) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(InputPath().c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  // The backup database's password; a file without one opens with it too.
  auto opened = quillon::jet::Database::Open(quillon::platform::FromAnsi(InputPath()), L"zax");
  if ((opened.result == quillon::jet::OpenResult::Ok) != (opened.database != nullptr)) std::abort();
  if (opened.database) ReadEveryTable(*opened.database);
  return 0;
}

// Command-line driver for bench/run-jet: the schedule export as the report
// run does it, from a database file into a folder.
//   schedule_export_tool DATABASE PASSWORD FOLDER   writes FOLDER/Schedule.ini
//   schedule_export_tool DATABASE PASSWORD          reads the rows and makes every
//                                                   field text, writing nothing
#include <cstdio>
#include <string>

#include "collectors/db_module.h"
#include "collectors/schedule_export.h"
#include "jet/jet_field.h"

namespace {

// A host path in the system's own form (the host layer maps it back).
std::wstring SystemPath(const char* native) {
  std::wstring path;
  for (const char* p = native; *p != '\0'; ++p)
    path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s DATABASE PASSWORD [FOLDER]\n", argv[0]);
    return 2;
  }
  quillon::DBModule db;
  if (!db.OpenBackupDB(SystemPath(argv[2]), SystemPath(argv[1]))) return 1;
  if (argc == 3) {
    auto records = db.GetScheduleRecords();
    if (!records) return 1;
    std::size_t characters = 0;
    while (records->AtEnd() == false) {
      for (std::size_t i = 0; i < quillon::jet::kScheduleColumnCount; ++i) {
        const auto field = records->Field(static_cast<quillon::jet::ScheduleColumn>(i));
        if (field) characters += quillon::jet::FieldText(*field).value_or(L"").size();
      }
      records->MoveNext();
    }
    std::printf("%zu characters\n", characters);
    return 0;
  }
  std::wstring folder = SystemPath(argv[3]);
  if (folder.empty() || folder.back() != L'\\') folder += L'\\';
  quillon::ExportSchedules(db, folder);
  return 0;
}

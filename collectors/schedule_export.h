#pragma once
// The backup schedules as Schedule.ini: one section "Schedule", 23 keys per
// schedule numbered by row, then "Schedules" with the number of rows.
#include <memory>
#include <string>

#include "collectors/db_module.h"
#include "collectors/ini_file_writer.h"
#include "jet/schedule_records.h"

namespace quillon {

// What an export did, for the package's list of contents.
struct ScheduleExport {
  enum class Outcome {
    NoQuery,       // the database gave no schedule query: no file
    NoRows,        // the query gave no schedule: no file
    Complete,      // every schedule written, with "Schedules"
    StoppedEarly,  // an error ended it: the schedules before it, no "Schedules"
    WriteFailed,   // the file could not be written: no file
  };
  Outcome outcome = Outcome::NoQuery;
  int schedules = 0;  // rows written
};

// One key of Schedule.ini in app_folder (which ends in a backslash), through
// ini's WriteINI.
void WriteScheduleKey(IniFileWriter& ini, const std::wstring& app_folder, const std::wstring& key,
                      const std::wstring& value);

// Writes every schedule of records into Schedule.ini in app_folder and
// closes the records; an old Schedule.ini goes first. No rows (or no
// records) leave no file. The first error (a missing column, a Null where a
// value is needed, an unreadable row) ends the export: the keys gathered so
// far are written, "Schedules" is not. The file is written once, at the
// end; a write that fails leaves no Schedule.ini.
ScheduleExport ExportSchedules(std::unique_ptr<jet::ScheduleRecords> records,
                               const std::wstring& app_folder);
// The same for the schedule query of the open database.
ScheduleExport ExportSchedules(DBModule& db, const std::wstring& app_folder);

}  // namespace quillon

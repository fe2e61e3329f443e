#pragma once
// The backup schedules as Schedule.ini: one section "Schedule", 23 keys per
// schedule numbered by row, then "Schedules" with the number of rows.
#include <memory>
#include <string>

#include "collectors/db_module.h"
#include "platform/schedule_records.h"

namespace quillon {

// Writes the key Place with the value Toput into the section mizainz of the
// INI file AppName (a path) through the operating system's INI writer, in
// the ANSI code page. The result is not used.
void WriteINI(const std::wstring& mizainz, const std::wstring& Place, const std::wstring& Toput,
              const std::wstring& AppName);

// One key of Schedule.ini in app_folder (which ends in a backslash).
void WriteScheduleKey(const std::wstring& app_folder, const std::wstring& key,
                      const std::wstring& value);

// Writes every schedule of records into Schedule.ini in app_folder and
// closes the records. No rows (or no records) leave no file. The first error
// (a missing column, a Null where a value is needed, an unreadable row) ends
// the export: the keys written so far stay, "Schedules" is not written.
void ExportSchedules(std::unique_ptr<platform::ScheduleRecords> records,
                     const std::wstring& app_folder);
// The same for the schedule query of the open database.
void ExportSchedules(DBModule& db, const std::wstring& app_folder);

}  // namespace quillon

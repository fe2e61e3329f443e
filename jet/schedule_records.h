#pragma once
// The backup schedules as the export reads them: every schedule paired with
// its backup set (the inner join SetNames.ID = Schedule.SetNameID), walked
// forward, one typed field at a time. The project's own Jet reader
// (schedule_query.h) gives them on every platform; the system's database
// engine (engine_database.h) is the second way, for a file that reader does
// not know.
#include <cstddef>
#include <optional>
#include <string>

#include "jet/jet_field.h"

namespace quillon::jet {

// The columns the export reads: Name and BUType of SetNames, the rest of
// Schedule.
enum class ScheduleColumn {
  Name,
  BUType,
  Frequency,
  SetNameID,
  SetDate,
  StartTime,
  Sun,
  Mon,
  Tue,
  Wed,
  Thu,
  Fri,
  Sat,
  Every,
  First,
  Second,
  Third,
  Fourth,
  Fifth,
  Window,
  Permanent,
  SetsOnServer,
  PurgeDays,
  SizeLimit,
  PatchNumber,
  PatchThreshold,
  PatchMode,
  Shutdown,
  UseTaskScheduler,
  WindowsUserName,
  SchedulerFlags,
  FileSelection,
  PurgeDeleted,
};
inline constexpr std::size_t kScheduleColumnCount =
    static_cast<std::size_t>(ScheduleColumn::PurgeDeleted) + 1;

// The column's name in its table.
const wchar_t* ScheduleColumnName(ScheduleColumn column);

// The schedule rows, read forward. Every call reports failure instead of
// raising: an unreadable position, a column the row lacks, a failed move.
class ScheduleRecords {
 public:
  virtual ~ScheduleRecords() = default;
  // True after the last row (and at once when there are none); nothing
  // when the position cannot be read.
  virtual std::optional<bool> AtEnd() = 0;
  // The field of the current row; nothing when the row has no such column
  // or its value cannot be read.
  virtual std::optional<JetField> Field(ScheduleColumn column) = 0;
  virtual bool MoveNext() = 0;
  // Errors are not reported.
  virtual void Close() = 0;
};

}  // namespace quillon::jet

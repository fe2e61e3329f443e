/*
 * Maps each export column to its name through a table indexed by the enum's value.
 */
#include "jet/schedule_records.h"

namespace quillon::jet {

const wchar_t* ScheduleColumnName(ScheduleColumn column) {
  // The order must follow ScheduleColumn: SetDate has value 4 and takes the fifth entry. A name
  // too few would still compile and leave a null pointer at the end.
  static const wchar_t* const kNames[kScheduleColumnCount] = {
      L"Name",
      L"BUType",
      L"Frequency",
      L"SetNameID",
      L"SetDate",
      L"StartTime",
      L"Sun",
      L"Mon",
      L"Tue",
      L"Wed",
      L"Thu",
      L"Fri",
      L"Sat",
      L"Every",
      L"First",
      L"Second",
      L"Third",
      L"Fourth",
      L"Fifth",
      L"Window",
      L"Permanent",
      L"SetsOnServer",
      L"PurgeDays",
      L"SizeLimit",
      L"PatchNumber",
      L"PatchThreshold",
      L"PatchMode",
      L"Shutdown",
      L"UseTaskScheduler",
      L"WindowsUserName",
      L"SchedulerFlags",
      L"FileSelection",
      L"PurgeDeleted",
  };
  return kNames[static_cast<std::size_t>(column)];
}

}  // namespace quillon::jet

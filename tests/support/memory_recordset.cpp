/*
 * Plays a database recordset from rows given in advance, so that export code can be run against
 * known fields. A reader loops while AtEnd is false, asks Field for values of the current row by
 * name, then calls MoveNext. All three work on position_, the 0-based index of the current row,
 * which equals rows_.size() once the rows are used up. The builders turn plain values into fields,
 * and TwoSchedulesRows uses them for two full rows.
 */
#include "tests/support/memory_recordset.h"

namespace quillon::test {

platform::FieldValue Value(std::wstring text, std::optional<bool> truth) {
  return platform::FieldValue{false, std::move(text), truth};
}

platform::FieldValue YesNo(bool yes) { return Value(yes ? L"True" : L"False", yes); }

// Text and truth come from the same number: Number(0) gives "0" and false, Number(-1) gives "-1"
// and true.
platform::FieldValue Number(long long value) { return Value(std::to_wstring(value), value != 0); }

std::optional<platform::FieldValue> MemoryRecordset::Field(std::wstring_view name) {
  // Past the last row the caller gets nullopt, the same answer as for a name the row lacks. Names
  // must match exactly, letter case included.
  if (position_ >= rows_.size()) return std::nullopt;
  const auto found = rows_[position_].find(std::wstring(name));
  if (found == rows_[position_].end()) return std::nullopt;
  return found->second;
}

bool MemoryRecordset::MoveNext() {
  if (position_ >= rows_.size()) return false;
  // The setting counts from 1 and position_ from 0: with 2, the move off the second row (position_
  // 1) fails. The position stays put, so AtEnd remains false and only this result tells of the
  // failure; 0 turns it off.
  if (fail_move_after_ > 0 && position_ + 1 == static_cast<std::size_t>(fail_move_after_)) {
    return false;
  }
  ++position_;
  return true;
}

std::vector<MemoryRow> TwoSchedulesRows() {
  MemoryRow first = {
      {L"Name", Value(L"B\u00FCro Dokumente")},
      {L"BUType", Number(0)},
      {L"AutoSelect", YesNo(true)},
      {L"ID", Number(1)},
      {L"SetNameID", Number(12)},
      {L"Frequency", Number(1)},
      {L"SetDate", Value(L"3/17/2024 2:30:00 PM", true)},
      {L"StartTime", Value(L"10:30:00 PM", true)},
      {L"Sun", YesNo(true)},
      {L"Mon", YesNo(false)},
      {L"Tue", YesNo(false)},
      {L"Wed", YesNo(true)},
      {L"Thu", YesNo(false)},
      {L"Fri", YesNo(false)},
      {L"Sat", YesNo(false)},
      {L"Every", YesNo(false)},
      {L"First", YesNo(true)},
      {L"Second", YesNo(false)},
      {L"Third", YesNo(true)},
      {L"Fourth", YesNo(false)},
      {L"Fifth", YesNo(false)},
      {L"Window", Number(4)},
      {L"Permanent", YesNo(true)},
      {L"SetsOnServer", Number(7)},
      {L"PurgeDays", Number(30)},
      {L"SizeLimit", Number(500)},
      {L"PatchNumber", Number(3)},
      {L"PatchThreshold", Number(25)},
      {L"PatchMode", Number(1)},
      {L"Shutdown", Number(0)},
      {L"UseTaskScheduler", Number(-1)},
      {L"WindowsUserName", Value(L"B\u00DCRO\\jos\u00E9")},
      {L"WindowsPassword", Value(L"geheim \u00FC")},
      {L"SchedulerFlags", Value(L"010", false)},
      {L"FileSelection", Number(2)},
      {L"PurgeDeleted", Number(1)},
  };
  // The date fields take other forms here: SetDate has no time, and StartTime carries a date where
  // the first row has a time alone.
  MemoryRow second = {
      {L"Name", Value(L"Caf\u00E9 Accounts \u00A3 2024")},
      {L"BUType", Number(2)},
      {L"AutoSelect", YesNo(false)},
      {L"ID", Number(2)},
      {L"SetNameID", Number(15)},
      {L"Frequency", Number(2)},
      {L"SetDate", Value(L"11/5/2023", true)},
      {L"StartTime", Value(L"11/5/2023 6:05:09 AM", true)},
      {L"Sun", YesNo(false)},
      {L"Mon", YesNo(true)},
      {L"Tue", YesNo(true)},
      {L"Wed", YesNo(true)},
      {L"Thu", YesNo(true)},
      {L"Fri", YesNo(true)},
      {L"Sat", YesNo(false)},
      {L"Every", YesNo(true)},
      {L"First", YesNo(false)},
      {L"Second", YesNo(false)},
      {L"Third", YesNo(false)},
      {L"Fourth", YesNo(false)},
      {L"Fifth", YesNo(false)},
      {L"Window", Number(8)},
      {L"Permanent", YesNo(false)},
      {L"SetsOnServer", Number(3)},
      {L"PurgeDays", Number(90)},
      {L"SizeLimit", Number(2048)},
      {L"PatchNumber", Number(0)},
      {L"PatchThreshold", Number(50)},
      {L"PatchMode", Number(2)},
      {L"Shutdown", Number(1)},
      {L"UseTaskScheduler", Number(0)},
      {L"WindowsUserName", Value(L"Zo\u00EB Smith")},
      {L"WindowsPassword", Value(L"pa\u00A3\u00A3word")},
      {L"SchedulerFlags", Value(L"101", true)},
      {L"FileSelection", Number(0)},
      {L"PurgeDeleted", Number(0)},
  };
  return {first, second};
}

}  // namespace quillon::test

/*
 * Serves schedule rows to export code by typed column instead of by field name. Field reads the
 * row at position_, MoveNext steps to the next one, and AtEnd turns true when position_ reaches
 * the number of rows. TwoSchedulesRows lists most columns directly and lets Flags add the Yes/No
 * columns for days and weeks.
 */
#include "tests/support/memory_schedule_records.h"

namespace quillon::test {

using jet::JetField;
using C = jet::ScheduleColumn;

std::optional<JetField> MemoryScheduleRecords::Field(jet::ScheduleColumn column) {
  // A row need not hold every column; an absent one gives nullopt, as does reading past the last
  // row.
  if (position_ >= rows_.size()) return std::nullopt;
  const auto found = rows_[position_].find(column);
  if (found == rows_[position_].end()) return std::nullopt;
  return found->second;
}

bool MemoryScheduleRecords::MoveNext() {
  if (position_ >= rows_.size()) return false;
  // With fail_move_after_ 1 the very first move fails and position_ stays 0, so AtEnd cannot
  // reveal the failure; the caller has to look at the result.
  if (fail_move_after_ > 0 && position_ + 1 == static_cast<std::size_t>(fail_move_after_)) {
    return false;
  }
  ++position_;
  return true;
}

namespace {

// Sets one Yes/No column per character of bits, in the order of columns; '1' is yes and other
// characters are no. bits needs at least as many characters as there are columns, since the index
// is not checked. The changed row is returned, so calls can be nested.
MemoryRow Flags(MemoryRow row, std::initializer_list<C> columns, const char* bits) {
  std::size_t i = 0;
  for (const C column : columns) row[column] = JetField::YesNo(bits[i++] == '1');
  return row;
}

}  // namespace

std::vector<MemoryRow> TwoSchedulesRows() {
  const auto days = {C::Sun, C::Mon, C::Tue, C::Wed, C::Thu, C::Fri, C::Sat};
  const auto weeks = {C::Every, C::First, C::Second, C::Third, C::Fourth, C::Fifth};
  // Date-times are days since 30 December 1899 with the time as a fraction: 45368.604166666664 is
  // 17 March 2024, 14:30, and 0.9375 alone is 22:30.
  MemoryRow first = {
      {C::Name, JetField::Text(L"B\u00FCro Dokumente")},
      {C::BUType, JetField::Integer(0)},
      {C::SetNameID, JetField::Long(12)},
      {C::Frequency, JetField::Integer(1)},
      {C::SetDate, JetField::DateTime(45368.604166666664)},
      {C::StartTime, JetField::DateTime(0.9375)},
      {C::Window, JetField::Long(4)},
      {C::Permanent, JetField::YesNo(true)},
      {C::SetsOnServer, JetField::Long(7)},
      {C::PurgeDays, JetField::Long(30)},
      {C::SizeLimit, JetField::Long(500)},
      {C::PatchNumber, JetField::Long(3)},
      {C::PatchThreshold, JetField::Long(25)},
      {C::PatchMode, JetField::Long(1)},
      {C::Shutdown, JetField::Long(0)},
      {C::UseTaskScheduler, JetField::Integer(-1)},
      {C::WindowsUserName, JetField::Text(L"B\u00DCRO\\jos\u00E9")},
      {C::SchedulerFlags, JetField::Text(L"010")},
      {C::FileSelection, JetField::Long(2)},
      {C::PurgeDeleted, JetField::Long(1)},
  };
  // "1001000" sets Sun and Wed; "010100" sets First and Third.
  first = Flags(Flags(first, days, "1001000"), weeks, "010100");
  MemoryRow second = {
      {C::Name, JetField::Text(L"Caf\u00E9 Accounts \u00A3 2024")},
      {C::BUType, JetField::Integer(2)},
      {C::SetNameID, JetField::Long(15)},
      {C::Frequency, JetField::Integer(2)},
      {C::SetDate, JetField::DateTime(45235.0)},
      {C::StartTime, JetField::DateTime(45235.25357638889)},
      {C::Window, JetField::Long(8)},
      {C::Permanent, JetField::YesNo(false)},
      {C::SetsOnServer, JetField::Long(3)},
      {C::PurgeDays, JetField::Long(90)},
      {C::SizeLimit, JetField::Long(2048)},
      {C::PatchNumber, JetField::Long(0)},
      {C::PatchThreshold, JetField::Long(50)},
      {C::PatchMode, JetField::Long(2)},
      {C::Shutdown, JetField::Long(1)},
      {C::UseTaskScheduler, JetField::Integer(0)},
      {C::WindowsUserName, JetField::Text(L"Zo\u00EB Smith")},
      {C::SchedulerFlags, JetField::Text(L"101")},
      {C::FileSelection, JetField::Long(0)},
      {C::PurgeDeleted, JetField::Long(0)},
  };
  // "0111110" sets Mon to Fri; "100000" sets Every alone.
  second = Flags(Flags(second, days, "0111110"), weeks, "100000");
  return {first, second};
}

}  // namespace quillon::test

/*
 * Runs an inner join in memory: RunScheduleQuery checks and reads SetNames, reads Schedule, then
 * pairs their rows in a nested loop. The joined rows sit in one shared, read-only vector, and
 * ScheduleRecordsOf puts a forward cursor over it. Failures before the join return without rows,
 * so a caller looks at the result before walking them.
 */
#include "jet/schedule_query.h"

#include <algorithm>
#include <string>

namespace quillon::jet {
namespace {

using jet::JetField;
using jet::ScheduleColumn;

constexpr wchar_t kSets[] = L"SetNames";
constexpr wchar_t kSchedules[] = L"Schedule";

// Decides which table supplies a column: those true here are filled from the set row, the others
// are requested from Schedule.
bool FromSets(ScheduleColumn column) {
  return column == ScheduleColumn::Name || column == ScheduleColumn::BUType;
}

// The join's comparison: numbers by value, texts as they are; Null and
// values of other kinds match nothing.
bool SameKey(const JetField& a, const JetField& b) {
  // Integer and Long count as one kind, so an Integer 7 matches a Long 7.
  const auto number = [](const JetField& f) {
    return f.type == JetField::Type::Integer || f.type == JetField::Type::Long;
  };
  if (number(a) && number(b)) return a.number == b.number;
  if (a.type == JetField::Type::Text && b.type == JetField::Type::Text) return a.text == b.text;
  return false;
}

// Meant for results other than Ok, which would also come out as Fails.
ScheduleQuery::Result Failure(ReadResult result) {
  return result == ReadResult::Unsupported ? ScheduleQuery::Result::Unsupported
                                           : ScheduleQuery::Result::Fails;
}

// Shares ownership of the rows, so the cursor outlives the ScheduleQuery it came from.
class MemoryScheduleRecords final : public jet::ScheduleRecords {
 public:
  explicit MemoryScheduleRecords(std::shared_ptr<const std::vector<ScheduleRow>> rows)
      : rows_(std::move(rows)) {}

  std::optional<bool> AtEnd() override {
    if (!rows_) return std::nullopt;
    return position_ >= rows_->size();
  }
  std::optional<JetField> Field(ScheduleColumn column) override {
    if (!rows_ || position_ >= rows_->size()) return std::nullopt;
    return (*rows_)[position_][static_cast<std::size_t>(column)];
  }
  // Leaving the last row succeeds: with two rows, two moves return true and the third returns
  // false.
  bool MoveNext() override {
    if (!rows_ || position_ >= rows_->size()) return false;
    ++position_;
    return true;
  }
  // Drops only this cursor's reference; afterwards AtEnd and Field give nothing and MoveNext
  // fails.
  void Close() override { rows_.reset(); }

 private:
  std::shared_ptr<const std::vector<ScheduleRow>> rows_;
  std::size_t position_ = 0;
};

}  // namespace

ScheduleQuery RunScheduleQuery(Database& database) {
  // The result starts as Fails, so the bare returns below report a missing column.
  ScheduleQuery query;
  // SetNames: the key and the three named columns must exist, as the
  // engine's query fails without them; AutoSelect is not read.
  std::vector<Column> set_columns;
  ReadResult result = database.Columns(kSets, set_columns);
  if (result != ReadResult::Ok) {
    query.result = Failure(result);
    return query;
  }
  for (const wchar_t* name : {L"ID", L"Name", L"BUType", L"AutoSelect"}) {
    const bool present = std::any_of(set_columns.begin(), set_columns.end(),
                                     [&](const Column& c) { return SameName(c.name, name); });
    if (!present) return query;
  }
  TableRows sets;
  // The order of names fixes the indexes used in the join: 0 is ID, 1 Name, 2 BUType.
  result = database.ReadTable(kSets, {L"ID", L"Name", L"BUType"}, sets);
  if (result != ReadResult::Ok) {
    query.result = Failure(result);
    return query;
  }

  // Schedule: every column the export reads; one it lacks is missing from
  // each row, as a field the engine's Schedule.* does not deliver.
  std::vector<std::wstring> wanted;
  // Runs parallel to wanted, so position i names the column held in schedule[i].
  std::vector<ScheduleColumn> from_schedule;
  for (std::size_t i = 0; i < jet::kScheduleColumnCount; ++i) {
    const auto column = static_cast<ScheduleColumn>(i);
    if (FromSets(column)) continue;
    wanted.emplace_back(jet::ScheduleColumnName(column));
    from_schedule.push_back(column);
  }
  TableRows schedules;
  result = database.ReadTable(kSchedules, wanted, schedules);
  if (result != ReadResult::Ok) {
    query.result = Failure(result);
    return query;
  }
  // Name and BUType are skipped, so Frequency lands at 0 and SetNameID at 1. It is always found,
  // as FromSets is false for it.
  const std::size_t key = static_cast<std::size_t>(
      std::find(from_schedule.begin(), from_schedule.end(), ScheduleColumn::SetNameID) -
      from_schedule.begin());
  // Must come before the loop, which dereferences schedule[key].
  if (!schedules.found[key]) return query;

  auto rows = std::make_shared<std::vector<ScheduleRow>>();
  for (const auto& schedule : schedules.rows) {
    for (const auto& set : sets.rows) {
      if (!SameKey(*set[0], *schedule[key])) continue;
      ScheduleRow row;
      row[static_cast<std::size_t>(ScheduleColumn::Name)] = set[1];
      row[static_cast<std::size_t>(ScheduleColumn::BUType)] = set[2];
      // Copied rather than moved, since the same schedule may match a further set.
      for (std::size_t i = 0; i < from_schedule.size(); ++i) {
        row[static_cast<std::size_t>(from_schedule[i])] = schedule[i];
      }
      rows->push_back(std::move(row));
    }
  }
  // A join without matches is still Ok, with an empty vector rather than a null pointer, so AtEnd
  // is true at once.
  query.result = ScheduleQuery::Result::Ok;
  query.rows = std::move(rows);
  return query;
}

std::unique_ptr<jet::ScheduleRecords> ScheduleRecordsOf(
    std::shared_ptr<const std::vector<ScheduleRow>> rows) {
  return std::make_unique<MemoryScheduleRecords>(std::move(rows));
}

}  // namespace quillon::jet

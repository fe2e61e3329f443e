#pragma once
// The backup schedules read with the project's own reader: every row of
// Schedule paired with the rows of SetNames whose ID equals its SetNameID,
// in Schedule's stored order (each schedule with its sets in SetNames'
// stored order), a schedule without a set left out. The meaning is that of
// "SELECT SetNames.Name, SetNames.BUType, SetNames.AutoSelect, Schedule.*
// FROM SetNames INNER JOIN Schedule ON SetNames.ID = Schedule.SetNameID;".
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "jet/jet_database.h"
#include "jet/schedule_records.h"

namespace quillon::jet {

// One joined row: per export column its value, or nothing where Schedule
// lacks that column.
using ScheduleRow = std::array<std::optional<jet::JetField>, jet::kScheduleColumnCount>;

struct ScheduleQuery {
  enum class Result {
    Ok,
    Fails,        // the query cannot run: a table, a key or a named column is missing
    Unsupported,  // the reader cannot read what the query needs
  };
  Result result = Result::Fails;
  std::shared_ptr<const std::vector<ScheduleRow>> rows;  // set for Ok
};

ScheduleQuery RunScheduleQuery(Database& database);

// A forward walk over the query's rows.
std::unique_ptr<jet::ScheduleRecords> ScheduleRecordsOf(
    std::shared_ptr<const std::vector<ScheduleRow>> rows);

}  // namespace quillon::jet

#pragma once
// Schedule rows held in memory, for export tests that need a row no fixture
// holds. It records whether it was closed.
#include <map>
#include <optional>
#include <vector>

#include "jet/schedule_records.h"

namespace quillon::test {

using MemoryRow = std::map<jet::ScheduleColumn, jet::JetField>;

class MemoryScheduleRecords final : public jet::ScheduleRecords {
 public:
  // closed is set when the export closes the records; fail_move_after
  // makes MoveNext fail on that row (1-based).
  MemoryScheduleRecords(std::vector<MemoryRow> rows, bool* closed, int fail_move_after = 0)
      : rows_(std::move(rows)), closed_(closed), fail_move_after_(fail_move_after) {}

  std::optional<bool> AtEnd() override { return position_ >= rows_.size(); }
  std::optional<jet::JetField> Field(jet::ScheduleColumn column) override;
  bool MoveNext() override;
  void Close() override {
    if (closed_ != nullptr) *closed_ = true;
  }

 private:
  std::vector<MemoryRow> rows_;
  bool* closed_;
  int fail_move_after_;
  std::size_t position_ = 0;
};

// The joined rows of the backup fixture two-schedules.mdb, typed as its
// columns are.
std::vector<MemoryRow> TwoSchedulesRows();

}  // namespace quillon::test

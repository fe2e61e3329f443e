#pragma once
// A recordset held in memory: rows of named fields, for export tests where no
// database engine is at hand. It records whether it was closed.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/jet_database.h"

namespace quillon::test {

using MemoryRow = std::map<std::wstring, platform::FieldValue>;

// A field as the engine would give it: text with its Yes/No reading.
platform::FieldValue Value(std::wstring text, std::optional<bool> truth = std::nullopt);
platform::FieldValue YesNo(bool yes);
// A number: its decimal text, true when not zero.
platform::FieldValue Number(long long value);

class MemoryRecordset final : public platform::JetRecordset {
 public:
  // closed is set when the export closes the recordset; fail_move_after
  // makes MoveNext fail on that row (1-based).
  MemoryRecordset(std::vector<MemoryRow> rows, bool* closed, int fail_move_after = 0)
      : rows_(std::move(rows)), closed_(closed), fail_move_after_(fail_move_after) {}

  std::optional<bool> AtEnd() override { return position_ >= rows_.size(); }
  std::optional<platform::FieldValue> Field(std::wstring_view name) override;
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

// The joined rows of the backup fixture two-schedules.mdb, as the engine
// gives them under United States regional settings.
std::vector<MemoryRow> TwoSchedulesRows();

}  // namespace quillon::test

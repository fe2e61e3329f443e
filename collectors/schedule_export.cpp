#include "collectors/schedule_export.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "jet/jet_field.h"
#include "platform/files.h"
#include "util/work_files.h"

namespace quillon {
namespace {

constexpr wchar_t kSection[] = L"Schedule";

enum class Rule {
  Text,        // the field's text; Null ends the export
  TextOrNull,  // the field's text, or null_value for Null
  Flags,       // one "1"/"0" per column; Null counts as "0"
  Constant,    // null_value, the column is not read
};

using jet::ScheduleColumn;
using C = ScheduleColumn;

struct ScheduleKey {
  const wchar_t* key;
  Rule rule;
  std::initializer_list<ScheduleColumn> columns;
  const wchar_t* null_value;
};

// The keys of one row, in the order they are written.
const ScheduleKey kScheduleKeys[] = {
    {L"SetName", Rule::Text, {C::Name}, nullptr},
    {L"Frequency", Rule::Text, {C::Frequency}, nullptr},
    {L"BUType", Rule::Text, {C::BUType}, nullptr},
    {L"SchID", Rule::Text, {C::SetNameID}, nullptr},
    {L"SetDate", Rule::Text, {C::SetDate}, nullptr},
    {L"SchTime", Rule::Text, {C::StartTime}, nullptr},
    {L"Days", Rule::Flags, {C::Sun, C::Mon, C::Tue, C::Wed, C::Thu, C::Fri, C::Sat}, nullptr},
    {L"Every",
     Rule::Flags,
     {C::Every, C::First, C::Second, C::Third, C::Fourth, C::Fifth},
     nullptr},
    {L"Window", Rule::Text, {C::Window}, nullptr},
    {L"KLV", Rule::Flags, {C::Permanent}, nullptr},
    {L"PurgeSets", Rule::Text, {C::SetsOnServer}, nullptr},
    {L"PurgeDays", Rule::Text, {C::PurgeDays}, nullptr},
    {L"SessionQuota", Rule::TextOrNull, {C::SizeLimit}, L"0"},
    {L"RollForward", Rule::TextOrNull, {C::PatchNumber}, L" "},
    {L"ThresholdSize", Rule::TextOrNull, {C::PatchThreshold}, L" "},
    {L"PatchMode", Rule::TextOrNull, {C::PatchMode}, L" "},
    {L"Shutdown", Rule::TextOrNull, {C::Shutdown}, L" "},
    {L"UseTaskScheduler", Rule::Flags, {C::UseTaskScheduler}, nullptr},
    {L"WindowsUserName", Rule::TextOrNull, {C::WindowsUserName}, L" "},
    // The client's stored Windows password never leaves the machine.
    {L"WindowsPassword", Rule::Constant, {}, L" "},
    {L"Flags", Rule::TextOrNull, {C::SchedulerFlags}, L"001"},
    {L"FileSelection", Rule::TextOrNull, {C::FileSelection}, L"0"},
    {L"PurgeifDeleted", Rule::TextOrNull, {C::PurgeDeleted}, L"0"},
};

bool IsNull(const jet::JetField& field) { return field.type == jet::JetField::Type::Null; }

// The value of one key for the current row; nothing ends the export.
std::optional<std::wstring> KeyValue(jet::ScheduleRecords& records, const ScheduleKey& spec) {
  if (spec.rule == Rule::Constant) return spec.null_value;
  if (spec.rule == Rule::Flags) {
    std::wstring flags;
    for (const ScheduleColumn column : spec.columns) {
      const auto field = records.Field(column);
      if (!field) return std::nullopt;
      // A Null flag reads as "0" (Yes/No columns cannot hold Null; the
      // Integer flag UseTaskScheduler can).
      if (IsNull(*field)) {
        flags += L'0';
        continue;
      }
      const auto truth = jet::FieldTruth(*field);
      if (!truth) return std::nullopt;
      flags += *truth ? L'1' : L'0';
    }
    return flags;
  }
  const auto field = records.Field(*spec.columns.begin());
  if (!field) return std::nullopt;
  if (IsNull(*field)) {
    if (spec.rule == Rule::Text) return std::nullopt;
    return spec.null_value;
  }
  return jet::FieldText(*field);
}

}  // namespace

void WriteScheduleKey(IniFileWriter& ini, const std::wstring& app_folder, const std::wstring& key,
                      const std::wstring& value) {
  ini.WriteINI(kSection, key, value, app_folder + work_files::kSchedule);
}

ScheduleExport ExportSchedules(std::unique_ptr<jet::ScheduleRecords> records,
                               const std::wstring& app_folder) {
  using Outcome = ScheduleExport::Outcome;
  if (!records) return {};
  // A file left by a run that died before its clean-up must not stand for
  // this run's export when no rows come or the write fails. The query ran,
  // so the database speaks for itself now.
  platform::DeleteFileNoForce(app_folder + work_files::kSchedule);

  IniFileWriter ini;
  int row = 0;
  bool complete = true;
  for (;;) {
    const auto at_end = records->AtEnd();
    if (!at_end) {
      complete = false;
      break;
    }
    if (*at_end) break;
    ++row;
    const std::wstring number = std::to_wstring(row);
    for (const ScheduleKey& spec : kScheduleKeys) {
      const auto value = KeyValue(*records, spec);
      if (!value) {
        complete = false;
        break;
      }
      WriteScheduleKey(ini, app_folder, spec.key + number, *value);
    }
    if (!complete || !records->MoveNext()) {
      complete = false;
      break;
    }
  }
  if (complete && row > 0) {
    WriteScheduleKey(ini, app_folder, L"Schedules", std::to_wstring(row));
  }
  // One write for the whole file: the system's writer rewrites the file on
  // every key, which made a client of hundreds of schedules wait minutes.
  // A failed write leaves no file; the run goes on as without an export.
  const bool written = ini.WriteFile();
  records->Close();
  // A row that failed on its first key wrote nothing of itself.
  ScheduleExport result;
  result.schedules = complete ? row : std::max(row - 1, 0);
  if (row == 0 && complete) {
    result.outcome = Outcome::NoRows;
  } else if (!written) {
    result.outcome = Outcome::WriteFailed;
  } else {
    result.outcome = complete ? Outcome::Complete : Outcome::StoppedEarly;
  }
  return result;
}

ScheduleExport ExportSchedules(DBModule& db, const std::wstring& app_folder) {
  return ExportSchedules(db.GetScheduleRecords(), app_folder);
}

}  // namespace quillon

#include "collectors/schedule_export.h"

#include <initializer_list>
#include <optional>
#include <string_view>

#include "platform/files.h"
#include "platform/ini_writer.h"

namespace quillon {
namespace {

constexpr wchar_t kScheduleFile[] = L"Schedule.ini";
constexpr wchar_t kSection[] = L"Schedule";

enum class Rule {
  Text,        // the field's text; Null ends the export
  TextOrNull,  // the field's text, or null_value for Null
  Flags,       // one "1"/"0" per column; Null counts as "0"
  Constant,    // null_value, the column is not read
};

struct ScheduleKey {
  const wchar_t* key;
  Rule rule;
  std::initializer_list<const wchar_t*> columns;
  const wchar_t* null_value;
};

// The keys of one row, in the order they are written.
const ScheduleKey kScheduleKeys[] = {
    {L"SetName", Rule::Text, {L"Name"}, nullptr},
    {L"Frequency", Rule::Text, {L"Frequency"}, nullptr},
    {L"BUType", Rule::Text, {L"BUType"}, nullptr},
    {L"SchID", Rule::Text, {L"SetNameID"}, nullptr},
    {L"SetDate", Rule::Text, {L"SetDate"}, nullptr},
    {L"SchTime", Rule::Text, {L"StartTime"}, nullptr},
    {L"Days", Rule::Flags, {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"}, nullptr},
    {L"Every",
     Rule::Flags,
     {L"Every", L"First", L"Second", L"Third", L"Fourth", L"Fifth"},
     nullptr},
    {L"Window", Rule::Text, {L"Window"}, nullptr},
    {L"KLV", Rule::Flags, {L"Permanent"}, nullptr},
    {L"PurgeSets", Rule::Text, {L"SetsOnServer"}, nullptr},
    {L"PurgeDays", Rule::Text, {L"PurgeDays"}, nullptr},
    {L"SessionQuota", Rule::TextOrNull, {L"SizeLimit"}, L"0"},
    {L"RollForward", Rule::TextOrNull, {L"PatchNumber"}, L" "},
    {L"ThresholdSize", Rule::TextOrNull, {L"PatchThreshold"}, L" "},
    {L"PatchMode", Rule::TextOrNull, {L"PatchMode"}, L" "},
    {L"Shutdown", Rule::TextOrNull, {L"Shutdown"}, L" "},
    {L"UseTaskScheduler", Rule::Flags, {L"UseTaskScheduler"}, nullptr},
    {L"WindowsUserName", Rule::TextOrNull, {L"WindowsUserName"}, L" "},
    // The client's stored Windows password never leaves the machine.
    {L"WindowsPassword", Rule::Constant, {}, L" "},
    {L"Flags", Rule::TextOrNull, {L"SchedulerFlags"}, L"001"},
    {L"FileSelection", Rule::TextOrNull, {L"FileSelection"}, L"0"},
    {L"PurgeifDeleted", Rule::TextOrNull, {L"PurgeDeleted"}, L"0"},
};

// The value of one key for the current row; nothing ends the export.
std::optional<std::wstring> KeyValue(platform::JetRecordset& records, const ScheduleKey& spec) {
  if (spec.rule == Rule::Constant) return spec.null_value;
  if (spec.rule == Rule::Flags) {
    std::wstring flags;
    for (const wchar_t* column : spec.columns) {
      const auto field = records.Field(column);
      if (!field) return std::nullopt;
      // A Null flag reads as "0" (Yes/No columns cannot hold Null; the
      // Integer flag UseTaskScheduler can).
      if (field->is_null) {
        flags += L'0';
        continue;
      }
      if (!field->truth) return std::nullopt;
      flags += *field->truth ? L'1' : L'0';
    }
    return flags;
  }
  const auto field = records.Field(*spec.columns.begin());
  if (!field) return std::nullopt;
  if (field->is_null) {
    if (spec.rule == Rule::Text) return std::nullopt;
    return spec.null_value;
  }
  return field->text;
}

}  // namespace

void WriteINI(const std::wstring& mizainz, const std::wstring& Place, const std::wstring& Toput,
              const std::wstring& AppName) {
  platform::WritePrivateProfileText(mizainz, Place, Toput, AppName);
}

void WriteScheduleKey(const std::wstring& app_folder, const std::wstring& key,
                      const std::wstring& value) {
  WriteINI(kSection, key, value, app_folder + kScheduleFile);
}

void ExportSchedules(std::unique_ptr<platform::JetRecordset> records,
                     const std::wstring& app_folder) {
  if (!records) return;
  // The INI writer merges into an existing file: rows left by a run that
  // died before its clean-up would stand beside this run's under a wrong
  // count. The query ran, so the database speaks for itself now.
  platform::DeleteFileNoForce(app_folder + kScheduleFile);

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
      WriteScheduleKey(app_folder, spec.key + number, *value);
    }
    if (!complete || !records->MoveNext()) {
      complete = false;
      break;
    }
  }
  if (complete && row > 0) WriteScheduleKey(app_folder, L"Schedules", std::to_wstring(row));
  records->Close();
}

void ExportSchedules(DBModule& db, const std::wstring& app_folder) {
  ExportSchedules(db.GetScheduleRecords(), app_folder);
}

}  // namespace quillon

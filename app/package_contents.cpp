/*
 * Renders one PackageContents in two forms, as JSON and as plain text, without reading files or
 * clocks itself. ManifestJson and SummaryText walk the same items and share the helpers for dates,
 * UTC time and offset, so the two texts agree on these. The caller must have filled in statuses,
 * sizes and hashes beforehand. The manifest is written as UTF-8, while the summary is built as
 * wide text and converted once at the end.
 */
#include "app/package_contents.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/text.h"
#include "platform/utf8.h"

namespace quillon {
namespace {

using Json = nlohmann::ordered_json;

const char* StatusText(ItemStatus status) {
  switch (status) {
    case ItemStatus::Ok:
      return "ok";
    case ItemStatus::Failed:
      return "failed";
    case ItemStatus::Absent:
      return "absent";
  }
  // Reached only by a value outside the enumerators, which then reads as failed rather than as ok.
  return "failed";
}

std::string DateText(const DateTime& day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
  return text;
}

std::string VersionText(const platform::SystemVersion& system) {
  std::string text = platform::ToUtf8(system.name) + ' ' + std::to_string(system.major) + '.' +
                     std::to_string(system.minor) + " build " + std::to_string(system.build);
  // Appended with its own leading space, so a system without a service pack leaves no blank at the
  // end.
  if (!system.service_pack.empty()) text += ' ' + platform::ToUtf8(system.service_pack);
  return text;
}

// Thousands grouped with commas, as a technician reads a size at a glance.
std::string Grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Commas go in from the right, so the positions still to come do not shift: 1234567 becomes
  // 1234,567 and then 1,234,567. The loop stops at three digits or fewer, so no comma can lead.
  for (auto at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

}  // namespace

int LocalOffsetMinutes(std::chrono::system_clock::time_point wall, const DateTime& local) {
  const auto utc_seconds =
      std::chrono::floor<std::chrono::seconds>(wall.time_since_epoch()).count();
  // The local calendar time is counted as if it were UTC; its distance from the true UTC seconds
  // is then the offset.
  const std::int64_t local_seconds = DaysFromCivil(local.year, local.month, local.day) * 86400 +
                                     local.hour * 3600 + local.minute * 60 + local.second;
  // Rounded to whole minutes: the two readings may straddle a second.
  const std::int64_t difference = local_seconds - utc_seconds;
  // Half a minute is added away from zero before the division cuts: 3599 seconds give 60 minutes,
  // and -19801 give -330.
  const std::int64_t minutes = (difference >= 0 ? difference + 30 : difference - 30) / 60;
  return static_cast<int>(minutes);
}

std::string Iso8601Utc(std::chrono::system_clock::time_point when) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count();
  // Division alone would cut toward zero and put times before 1970 on the wrong day. One second
  // before the epoch gives (-1 - 86399) / 86400 = -1, the last day of 1969, and leaves 86399
  // seconds in that day, which prints as 23:59:59.
  const auto days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const DateTime date = CivilFromDays(days);
  const auto in_day = seconds - days * 86400;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", date.year, date.month,
                date.day, static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60),
                static_cast<int>(in_day % 60));
  return text;
}

std::string OffsetText(int minutes) {
  const char sign = minutes < 0 ? '-' : '+';
  // The sign is split off first, because / and % would carry it into both fields, and an offset
  // under an hour would lose it in the hours: -30 must read -00:30.
  const int magnitude = minutes < 0 ? -minutes : minutes;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d:%02d", sign, magnitude / 60, magnitude % 60);
  return text;
}

std::string ManifestJson(const PackageContents& contents) {
  const RunFacts& run = contents.run;
  // The ordered JSON type keeps keys in the order they are added, so the order of the statements
  // below is the order in the file.
  Json manifest;
  manifest["format"] = kManifestFormat;
  manifest["tool"] = {{"name", platform::ToUtf8(run.tool)},
                      {"version", platform::ToUtf8(run.version)}};
  manifest["time_utc"] = Iso8601Utc(run.utc);
  manifest["local_offset"] = OffsetText(run.local_offset_minutes);
  manifest["serial"] = platform::ToUtf8(run.serial);
  manifest["ticket"] = platform::ToUtf8(run.ticket);
  manifest["windows"] = {{"name", platform::ToUtf8(run.system.name)},
                         {"major", run.system.major},
                         {"minor", run.system.minor},
                         {"build", run.system.build},
                         {"service_pack", platform::ToUtf8(run.system.service_pack)},
                         {"wow64", run.system.wow64}};
  Json items = Json::array();
  for (const PackageItem& item : contents.items) {
    Json entry;
    entry["name"] = platform::ToUtf8(item.name);
    entry["source"] = platform::ToUtf8(item.source);
    entry["status"] = StatusText(item.status);
    // The keys of an entry vary: reason appears only when the status is not ok, size and sha256
    // only together. A failed file that was packed all the same carries all three.
    if (item.status != ItemStatus::Ok) entry["reason"] = platform::ToUtf8(item.reason);
    if (item.size) {
      entry["size"] = *item.size;
      entry["sha256"] = item.sha256;
    }
    items.push_back(std::move(entry));
  }
  manifest["items"] = std::move(items);
  Json days = Json::array();
  for (const DateTime& day : contents.logs.days) days.push_back(DateText(day));
  // The minimum in files_skipped keeps the unsigned subtraction from wrapping to a huge number
  // should more files be picked than seen; the result is then 0.
  manifest["logs"] = {
      {"folder", platform::ToUtf8(contents.logs.folder)},
      {"days", std::move(days)},
      {"files_seen", contents.logs.files_seen},
      {"files_picked", contents.logs.files_picked},
      {"files_skipped",
       contents.logs.files_seen - std::min(contents.logs.files_seen, contents.logs.files_picked)}};
  manifest["schedules"] = contents.schedules;
  Json masked = Json::array();
  for (const std::wstring& path : contents.masked) masked.push_back(platform::ToUtf8(path));
  manifest["masked"] = std::move(masked);
  return manifest.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string SummaryText(const PackageContents& contents) {
  const RunFacts& run = contents.run;
  std::wstring text;
  const auto line = [&text](const std::wstring& content) { text += content + L"\r\n"; };
  const auto wide = [](const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
  };
  line(run.tool + L" " + run.version + L" support package");
  line(wide(VersionText(run.system)) +
       (run.system.wow64 ? L" (a 32-bit program on 64-bit Windows)" : L""));
  line(L"Serial: " + run.serial + L"   Ticket: " + (run.ticket.empty() ? L"(none)" : run.ticket));
  line(L"Time (UTC): " + wide(Iso8601Utc(run.utc)) + L", local offset " +
       wide(OffsetText(run.local_offset_minutes)));
  line(L"");
  line(L"Files:");
  for (const PackageItem& item : contents.items) {
    std::wstring what;
    if (item.size) what = wide(Grouped(*item.size)) + L" bytes";
    // It cannot know its own size or hash.
    if (!item.size && item.name == kSummaryName) what = L"this file";
    // The status text follows the size when there is one, so a failed but packed file shows both,
    // while an absent one starts directly with its reason.
    if (item.status != ItemStatus::Ok) {
      if (!what.empty()) what += L", ";
      what += (item.status == ItemStatus::Absent ? L"absent: " : L"FAILED: ") + item.reason;
    }
    std::wstring name = item.name;
    // Short names are padded to 24 characters to align the next column; longer ones are kept whole
    // and push it to the right.
    if (name.size() < 24) name.resize(24, L' ');
    line(L"  " + name + L" " + what);
  }
  line(L"");
  line(L"Schedules exported: " + std::to_wstring(contents.schedules));
  std::wstring days;
  for (const DateTime& day : contents.logs.days) {
    // The separator goes before each day except the first, so one day stands alone and an empty
    // list gives an empty text.
    days += (days.empty() ? L"" : L", ") + wide(DateText(day));
  }
  line(L"Logs of " + days + L" in " + contents.logs.folder + L": " +
       std::to_wstring(contents.logs.files_seen) + L" *.log files seen, " +
       std::to_wstring(contents.logs.files_picked) + L" picked");
  line(L"Registry values masked: " + std::to_wstring(contents.masked.size()));
  return platform::ToAnsi(text);
}

}  // namespace quillon

#pragma once
// The backup client's recent logs: the "*.log" files of its log folder whose
// names carry the date of today, yesterday or the day before.
#include <array>
#include <cstdint>
#include <string>

#include "platform/date_time.h"

namespace quillon {

// One list of matches: three slots of full paths, filled in the order the
// matches come, and a count of every match. From the fourth match on the
// path is not stored; only the count still rises.
struct LogList {
  static constexpr std::size_t kSlots = 3;
  std::array<std::wstring, kSlots> slots;
  std::uint32_t count = 0;

  void Store(const std::wstring& path);
};

struct LogSelection {
  LogList DatedLogs;             // names that begin with the date as yyyymmdd
  LogList SessLogs;              // names that begin with "SESS" and contain yyyymmdd
  LogList VssLogs;               // names that begin with "VSS" and contain ddmmyyyy
  std::uint32_t files_seen = 0;  // "*.log" files looked at
};

// Looks at the ordinary "*.log" files of log_folder (with or without a
// trailing backslash) in the order the file system lists them, and for each
// name at today, yesterday and the day before, in that order. Names are
// compared with letter case: "sess..." or "Vss..." never match.
LogSelection SelectLogs(const std::wstring& log_folder, const DateTime& today);

// The two date forms of the names: yyyymmdd and ddmmyyyy.
std::wstring DateYmd(const DateTime& date);
std::wstring DateDmy(const DateTime& date);

}  // namespace quillon

/*
 * Sorts the log files of a folder into three lists by name alone; no file is opened. SelectLogs
 * first prepares the date strings in both forms, then tests each listed name against them, and
 * LogList::Store limits what is kept.
 */
#include "app/log_selection.h"

#include <cwchar>

#include "platform/files.h"
#include "util/paths.h"

namespace quillon {
namespace {

constexpr int kDaysBack = 3;  // today, yesterday, the day before

bool BeginsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool Contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

}  // namespace

void LogList::Store(const std::wstring& path) {
  if (count < kSlots) slots[count] = path;
  ++count;
}

// Zero padding keeps month and day at two digits, so 5 March 2024 gives 20240305 here and 05032024
// in DateDmy.
std::wstring DateYmd(const DateTime& date) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%04d%02d%02d", date.year, date.month, date.day);
  return text;
}

std::wstring DateDmy(const DateTime& date) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%02d%02d%04d", date.day, date.month, date.year);
  return text;
}

LogSelection SelectLogs(const std::wstring& log_folder, const DateTime& today) {
  // The dates are fixed once, so a run across midnight judges every file by
  // the same three days.
  std::wstring ymd[kDaysBack];
  std::wstring dmy[kDaysBack];
  for (int d = 0; d < kDaysBack; ++d) {
    const DateTime day = AddDays(today, -d);
    ymd[d] = DateYmd(day);
    dmy[d] = DateDmy(day);
  }

  LogSelection selection;
  const std::wstring folder = AddBackslash(log_folder);
  for (const std::wstring& name : platform::ListFiles(folder, L"*.log")) {
    const std::wstring path = folder + name;
    ++selection.files_seen;
    // A match does not end the loop, so a name that holds two of the dates is stored twice: on 10
    // March 2024, SESS_20240310_20240309.log takes two slots of SessLogs.
    for (int d = 0; d < kDaysBack; ++d) {
      if (Contains(name, ymd[d]) && BeginsWith(name, ymd[d])) selection.DatedLogs.Store(path);
      if (Contains(name, ymd[d]) && BeginsWith(name, L"SESS")) selection.SessLogs.Store(path);
      if (Contains(name, dmy[d]) && BeginsWith(name, L"VSS")) selection.VssLogs.Store(path);
    }
  }
  return selection;
}

}  // namespace quillon

#pragma once
#include <string>
#include <vector>

#include "collectors/schedule_export.h"

namespace quillon {

// The operations of the collectors and of the session log that the run
// calls. The tool binds the real ones; tests use a recording stand-in. None
// of them throws: each reports trouble through its result (false, the
// default text, a missing file), so the run needs no trap of its own.
class ReportSteps {
 public:
  virtual ~ReportSteps() = default;
  virtual bool OpenBackupDB() noexcept = 0;
  // The database's path, and why the last OpenBackupDB failed (empty when
  // it did not), in plain words for the package's list of contents.
  struct BackupDbFacts {
    std::wstring path;
    std::wstring problem;
  };
  virtual BackupDbFacts BackupDb() noexcept = 0;
  virtual ScheduleExport ExportSchedules() noexcept = 0;
  // Runs command_line hidden, its output appended to output_path.
  virtual bool ShellWait(const std::wstring& command_line,
                         const std::wstring& output_path) noexcept = 0;
  // The registry paths of the values masked in RegInfo.txt.
  virtual std::vector<std::wstring> KVSInfo() noexcept = 0;
  virtual std::wstring GetRegString(const std::wstring& key_path, const std::wstring& value_name,
                                    const std::wstring& default_text) noexcept = 0;
  virtual void Pause(int seconds) noexcept = 0;
  virtual void SessionLogEntry(const std::wstring& message) noexcept = 0;
};

}  // namespace quillon

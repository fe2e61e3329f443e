#pragma once
// The system's database engine for the backup database: the second way to
// the schedules, for a file the project's own Jet reader does not know.
#include <memory>
#include <string>

#include "jet/schedule_records.h"

namespace quillon::jet {

// The system's Jet engine (DAO on Windows; none on the host).
class EngineDatabase {
 public:
  // Opens the file shared and read-only with the database password.
  // Nothing when there is no engine, the file cannot be opened or the
  // password does not match. The password appears in no message.
  static std::unique_ptr<EngineDatabase> Open(const std::wstring& path,
                                              const std::wstring& password);

  virtual ~EngineDatabase() = default;
  // Runs the schedule query; nothing when the engine refuses it.
  virtual std::unique_ptr<ScheduleRecords> OpenScheduleRecords() = 0;
};

}  // namespace quillon::jet

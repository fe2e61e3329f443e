#pragma once
// The client's backup database: opening it and running the schedule query.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jet/engine_database.h"
#include "jet/jet_database.h"
#include "jet/schedule_query.h"
#include "jet/schedule_records.h"

namespace quillon {

// DBModule: the backup database the program holds open, and its schedule
// query.
class DBModule {
 public:
  // Opens the system's database engine (jet::EngineDatabase::Open by
  // default); a seam for tests.
  using EngineOpener = std::function<std::unique_ptr<jet::EngineDatabase>(
      const std::wstring& path, const std::wstring& password)>;

  // What the last OpenBackupDB did.
  struct OpenReport {
    jet::OpenResult reader = jet::OpenResult::CannotOpen;
    bool engine_tried = false;
  };

  explicit DBModule(EngineOpener open_engine = &jet::EngineDatabase::Open);

  // backup.mdb in the backup client's installation folder.
  static std::wstring BackupDbPath();

  // Opens the database at path (the client's by default) with the database
  // password. The project's own reader comes first, on every platform: it
  // reads the real file (not a VirtualStore copy), shared, read-only, with
  // no lock and no .ldb, and it runs the query at once. Only a file it
  // refuses as unknown goes to the system's engine; a wrong password or a
  // missing file does not. The database is held until the next open
  // replaces it. False when neither opened it; the password appears in no
  // message.
  bool OpenBackupDB(const std::wstring& backup_db_password,
                    const std::wstring& path = BackupDbPath());

  // The schedule query's rows from the open database; nothing when there
  // is no database or the query fails.
  std::unique_ptr<jet::ScheduleRecords> GetScheduleRecords();

  const OpenReport& LastOpen() const { return last_open_; }

 private:
  EngineOpener open_engine_;
  OpenReport last_open_;
  // The database: the reader's query result, or the engine's database.
  std::optional<jet::ScheduleQuery> reader_query_;
  std::unique_ptr<jet::EngineDatabase> engine_db_;
};

}  // namespace quillon

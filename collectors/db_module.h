#pragma once
// The client's backup database: opening it and running the schedule query.
#include <memory>
#include <string>

#include "platform/jet_database.h"

namespace quillon {

// The query that pairs every schedule with its backup set.
extern const wchar_t kScheduleQuery[];

class DBModule {
 public:
  // backup.mdb in the backup client's installation folder.
  static std::wstring BackupDbPath();

  // Opens the database at path (the client's by default) with the connect
  // string ";pwd=" + backup_db_password, shared and read-only: the export
  // only reads, and a read-write open of a file under Program Files by a
  // virtualised 32-bit process makes Windows copy the live database into the
  // user's VirtualStore, after which every later run would read that stale
  // copy. The database is held until the next open replaces it. False when
  // the open failed; the password appears in no message.
  bool OpenBackupDB(const std::wstring& backup_db_password,
                    const std::wstring& path = BackupDbPath());

  // Runs the schedule query on the open database; nothing when there is no
  // database or the query fails.
  std::unique_ptr<platform::JetRecordset> GetScheduleRecords();

 private:
  std::unique_ptr<platform::JetDatabase> backup_db_;
};

}  // namespace quillon

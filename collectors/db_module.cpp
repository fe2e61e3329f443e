#include "collectors/db_module.h"

#include "util/paths.h"

namespace quillon {

const wchar_t kScheduleQuery[] =
    L"SELECT SetNames.Name, SetNames.BUType, SetNames.AutoSelect, Schedule.* "
    L"FROM SetNames INNER JOIN Schedule ON SetNames.ID = Schedule.SetNameID;";

std::wstring DBModule::BackupDbPath() {
  return AddBackslash(L"C:\\Program Files\\Vaultline") + L"backup.mdb";
}

bool DBModule::OpenBackupDB(const std::wstring& backup_db_password, const std::wstring& path) {
  backup_db_ = platform::JetDatabase::Open(path, L";pwd=" + backup_db_password);
  return backup_db_ != nullptr;
}

std::unique_ptr<platform::JetRecordset> DBModule::GetScheduleRecords() {
  if (!backup_db_) return nullptr;
  return backup_db_->OpenRecordset(kScheduleQuery);
}

}  // namespace quillon

#include "collectors/db_module.h"

#include "platform/files.h"
#include "util/paths.h"

namespace quillon {

DBModule::DBModule(EngineOpener open_engine) : open_engine_(std::move(open_engine)) {}

std::wstring DBModule::BackupDbPath() {
  return AddBackslash(L"C:\\Program Files\\Vaultline") + L"backup.mdb";
}

bool DBModule::OpenBackupDB(const std::wstring& backup_db_password, const std::wstring& path) {
  reader_query_.reset();
  engine_db_.reset();
  last_open_ = OpenReport{};
  // A virtualised run would otherwise be shown the copy an earlier
  // virtualised program left in the VirtualStore, with old schedules.
  const platform::RealFilesScope real_files;

  auto opened = jet::Database::Open(path, backup_db_password);
  last_open_.reader = opened.result;
  if (opened.result == jet::OpenResult::Ok) {
    jet::ScheduleQuery query = jet::RunScheduleQuery(*opened.database);
    if (query.result != jet::ScheduleQuery::Result::Unsupported) {
      reader_query_ = std::move(query);
      return true;
    }
    // The file is Jet 4, but the query needs what the reader does not read.
    last_open_.reader = jet::OpenResult::Unsupported;
  }
  if (last_open_.reader != jet::OpenResult::Unsupported) return false;

  last_open_.engine_tried = true;
  if (open_engine_) engine_db_ = open_engine_(path, backup_db_password);
  return engine_db_ != nullptr;
}

std::unique_ptr<jet::ScheduleRecords> DBModule::GetScheduleRecords() {
  if (reader_query_) {
    if (reader_query_->result != jet::ScheduleQuery::Result::Ok) return nullptr;
    return jet::ScheduleRecordsOf(reader_query_->rows);
  }
  if (engine_db_) return engine_db_->OpenScheduleRecords();
  return nullptr;
}

}  // namespace quillon

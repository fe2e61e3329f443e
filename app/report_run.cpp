/*
 * Collects the diagnostic files, packs them with recent logs and judges whether the archive can be
 * mailed. Run drives the steps in a fixed order and gathers what they did in one PackageContents,
 * which the packing, the manifest and the check share. Items are listed first; their sizes and
 * hashes are filled in while the archive is being made, and CheckPackage later compares them with
 * the archive read back. When the package is not usable, the same list is described anew from the
 * files on disk. Listing, packing and checking are wrapped in RunStep, so an exception there still
 * leads to a verdict.
 */
#include "app/report_run.h"

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <utility>

#include "app/run_step.h"
#include "collectors/reg_info.h"
#include "collectors/schedule_export.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "platform/system_version.h"
#include "util/paths.h"
#include "util/version.h"
#include "util/work_files.h"
#include "zip/zip_read_back.h"

namespace quillon {
namespace {

// Used only to compare names, since Windows file names that differ in case alone mean the same
// file; each wchar_t is folded by itself under the current C locale.
std::wstring FoldCase(std::wstring_view text) {
  std::wstring folded(text);
  for (wchar_t& ch : folded) ch = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
  return folded;
}

// The pointer goes into the vector, so it must not be used after an item has been added. Null
// means that no item has the name.
PackageItem* FindItem(std::vector<PackageItem>& items, std::wstring_view name) {
  const std::wstring folded = FoldCase(name);
  for (PackageItem& item : items) {
    if (FoldCase(item.name) == folded) return &item;
  }
  return nullptr;
}

// The file's bytes whole, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::wstring& path) {
  auto file = platform::InputFile::Open(path);
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const auto got = file->Read(buffer, sizeof buffer);
    // A read error part-way drops the bytes already gathered, so a cut-off file is not passed off
    // as whole.
    if (!got) return std::nullopt;
    // Zero bytes read is the end of the file; an empty file gives an empty string, which differs
    // from nothing.
    if (*got == 0) return bytes;
    bytes.append(buffer, *got);
  }
}

// Size and SHA-256 of a file as it stands, for the mail of single files.
bool DescribeFile(PackageItem& item) {
  auto file = platform::InputFile::Open(item.path);
  if (!file) return false;
  platform::Sha256 hash;
  std::uint64_t size = 0;
  char buffer[64 * 1024];
  for (;;) {
    const auto got = file->Read(buffer, sizeof buffer);
    if (!got) return false;
    if (*got == 0) break;
    hash.Update(buffer, *got);
    size += *got;
  }
  // Set only once the whole file has been read, so a failed read leaves no half-made size or hash
  // in the item.
  item.size = size;
  item.sha256 = hash.FinishHex();
  return true;
}

void Describe(PackageItem& item, std::string_view bytes) {
  item.size = bytes.size();
  item.sha256 = platform::Sha256Hex(bytes);
}

PackageItem Item(std::wstring name, std::wstring source, std::wstring path) {
  PackageItem item;
  item.name = std::move(name);
  item.source = std::move(source);
  item.path = std::move(path);
  return item;
}

// Why no usable Schedule.ini: the database or the export, in plain words.
void JudgeSchedules(PackageItem& item, const ReportSteps::BackupDbFacts& db, bool opened,
                    const ScheduleExport& exported, bool file_there) {
  using Outcome = ScheduleExport::Outcome;
  // The export did not run in this case, so its outcome says nothing and the database's own
  // problem text is used.
  if (!opened) {
    item.status = ItemStatus::Failed;
    item.reason = db.problem.empty() ? L"the backup database did not open" : db.problem;
    // An export follows only a successful open, so a file found here cannot come from this run.
    if (file_there) item.reason += L"; the file packed was left by an earlier run";
    return;
  }
  switch (exported.outcome) {
    case Outcome::Complete:
      // With the file present the item keeps the status it was created with.
      if (file_there) return;
      item.status = ItemStatus::Failed;
      item.reason = L"the export finished but left no file";
      return;
    case Outcome::NoRows:
      item.status = ItemStatus::Absent;
      item.reason = L"the backup database holds no schedules";
      return;
    case Outcome::NoQuery:
      item.status = ItemStatus::Failed;
      item.reason = L"the backup database gave no schedule list";
      return;
    case Outcome::StoppedEarly:
      item.status = ItemStatus::Failed;
      item.reason = L"the export stopped at a value it could not read, after " +
                    std::to_wstring(exported.schedules) + L" schedule(s)";
      return;
    case Outcome::WriteFailed:
      item.status = ItemStatus::Failed;
      item.reason = L"Schedule.ini could not be written";
      return;
  }
}

}  // namespace

PackageVerdict JudgePackage(ZipResult zip_result, std::optional<std::uint64_t> archive_size) {
  PackageVerdict verdict;
  if (zip_result != ZipResult::Ok || !archive_size) return verdict;
  // The limit itself still passes: 10485760 bytes is usable, 10485761 is too large. The two flags
  // are never both true.
  verdict.PackageTooLarge = *archive_size > kPackageSizeLimit;
  verdict.PackageUsable = !verdict.PackageTooLarge;
  return verdict;
}

// Works as a tick list: the names the archive should hold go into expected, an entry read back
// removes its own, and what is left over is missing.
std::wstring CheckPackage(const std::wstring& archive_path, const std::vector<PackageItem>& items) {
  const ZipReadBack read = ReadBackZip(archive_path);
  if (!read.ok) return read.problem;
  std::vector<std::wstring> expected;
  for (const PackageItem& item : items) {
    // An item without a size was not packed, an absent log for example, so the archive is not
    // expected to hold it.
    if (item.size) expected.push_back(FoldCase(item.name));
  }
  // The manifest cannot hold its own hash and is not among the items, so its name is added by hand
  // and only its presence is checked.
  expected.push_back(FoldCase(kManifestName));
  for (const ZipReadBackEntry& entry : read.entries) {
    const std::wstring folded = FoldCase(entry.name);
    const auto listed = std::find(expected.begin(), expected.end(), folded);
    if (listed == expected.end()) return L"entry " + entry.name + L" is not in the manifest";
    // Removing the name makes a second entry of the same name fail the search above and be
    // reported.
    expected.erase(listed);
    if (folded == FoldCase(kManifestName)) continue;
    const auto item = std::find_if(items.begin(), items.end(), [&](const PackageItem& candidate) {
      return FoldCase(candidate.name) == folded;
    });
    // The size can be read without a test: the name came into expected from an item that has one,
    // given that names are unique.
    if (entry.size != *item->size || entry.sha256 != item->sha256) {
      return L"entry " + entry.name + L" differs from its manifest entry";
    }
  }
  if (!expected.empty()) return L"entry " + expected.front() + L" is missing";
  return {};
}

ReportRun::ReportRun(ReportSteps& steps, ReportWindow& window, ZipComponent& xc,
                     const platform::Clock& clock, std::wstring app_folder)
    : steps_(steps), window_(window), xc_(xc), clock_(clock), app_folder_(std::move(app_folder)) {}

// The order matters: the old package goes before a new one is written, the work files are made
// before they are listed, and packing then adds the logs to that list.
PackageVerdict ReportRun::Run() {
  // 1. The package of an earlier run goes; the wait state shows.
  DeleteOldPackage();
  window_.ShowWaitState();

  // 2. The backup schedules into Schedule.ini.
  const bool opened = steps_.OpenBackupDB();
  // Keeps its default values when the database did not open; JudgeSchedules looks at opened first
  // and then ignores the outcome.
  ScheduleExport exported;
  if (opened) exported = steps_.ExportSchedules();

  // 3. The system information into SysInfo.txt.
  const std::wstring sys_info = app_folder_ + work_files::kSysInfo;
  steps_.SessionLogEntry(L"Starting SystemInfo..");
  // Monotonic time, so that a change of the system clock during the command cannot distort the
  // duration.
  const auto command_start = clock_.Monotonic();
  const bool started = steps_.ShellWait(kSystemInfoCommand, sys_info);
  // The cast drops the fraction: 59.9 seconds is told as 59.
  const auto command_seconds =
      std::chrono::duration_cast<std::chrono::seconds>(clock_.Monotonic() - command_start).count();
  steps_.SessionLogEntry(started ? L"SystemInfo result: -1" : L"SystemInfo result: 0");
  const bool sys_info_there = platform::FileExists(sys_info);
  steps_.SessionLogEntry(sys_info_there ? L"SysInfo.txt exists" : L"SysInfo.txt not found");

  // 4. The registry tree into RegInfo.txt, the pause, the serial and the
  // log folder.
  PackageContents contents;
  contents.masked = steps_.KVSInfo();
  steps_.SessionLogEntry(L"KVSInfo completed");
  if (!contents.masked.empty()) {
    // Only the number of masked values goes into the log, not their registry paths.
    steps_.SessionLogEntry(L"RegInfo.txt: " + std::to_wstring(contents.masked.size()) +
                           L" secret value(s) masked");
  }
  steps_.Pause(3);
  const std::wstring serial = steps_.GetRegString(kSettingsKey, L"Serial", L"00000000");
  std::wstring log_folder = steps_.GetRegString(kSettingsKey, L"LogFolder", L"");
  // Without a folder in the settings the logs are looked for beside the program.
  if (log_folder.empty()) log_folder = app_folder_;

  // What the package is meant to hold, and why a part is missing.
  RunStep([&] {
    // An exception in this step leaves the items listed so far in place, and packing goes on with
    // them.
    RunFacts& run = contents.run;
    run.tool = L"QuillonReport";
    run.version = std::to_wstring(kVersionMajor) + L"." + std::to_wstring(kVersionMinor) + L"." +
                  std::to_wstring(kVersionRevision);
    run.utc = clock_.Wall();
    run.local_offset_minutes = LocalOffsetMinutes(run.utc, clock_.Local());
    run.serial = serial;
    run.ticket = window_.TicketText();
    run.system = platform::RunningSystemVersion();

    PackageItem sys_report = Item(work_files::kSysReport, app_folder_ + work_files::kSysReport,
                                  app_folder_ + work_files::kSysReport);
    if (!platform::FileExists(sys_report.path)) {
      sys_report.status = ItemStatus::Absent;
      sys_report.reason = L"not in the program's folder (no step of the run makes it)";
    }
    contents.items.push_back(std::move(sys_report));

    PackageItem info =
        Item(work_files::kSysInfo, std::wstring(kSystemInfoCommand) + L" >>\"" + sys_info + L"\"",
             sys_info);
    // A size that cannot be read is taken as 0 below, and so as a file with nothing in it.
    const auto info_size = platform::FileSize(sys_info);
    const std::wstring ran_for = L"after " + std::to_wstring(command_seconds) + L" seconds";
    // The start is tested first: SysInfo.txt may be there from an earlier run, and its presence
    // would hide a command that did not start.
    if (!started) {
      info.status = ItemStatus::Failed;
      info.reason = L"the command did not start";
    } else if (!sys_info_there) {
      info.status = ItemStatus::Failed;
      info.reason = L"the command ended " + ran_for + L" and left no file";
    } else if (info_size.value_or(0) == 0) {
      info.status = ItemStatus::Failed;
      info.reason = L"the command ended " + ran_for + L" and wrote nothing";
    }
    contents.items.push_back(std::move(info));

    PackageItem reg_info =
        Item(work_files::kRegInfo, kDumpedTree, app_folder_ + work_files::kRegInfo);
    if (!platform::FileExists(reg_info.path)) {
      reg_info.status = ItemStatus::Failed;
      reg_info.reason = L"RegInfo.txt could not be written";
    }
    contents.items.push_back(std::move(reg_info));

    const ReportSteps::BackupDbFacts db = steps_.BackupDb();
    PackageItem schedules =
        Item(work_files::kSchedule, db.path, app_folder_ + work_files::kSchedule);
    JudgeSchedules(schedules, db, opened, exported, platform::FileExists(schedules.path));
    contents.schedules = exported.schedules;
    contents.items.push_back(std::move(schedules));
  });

  // 5. The package and its verdict.
  const ZipResult zip_result = PackFiles(log_folder, contents);
  const std::wstring package = app_folder_ + work_files::kPackage;
  std::optional<std::uint64_t> package_size;
  std::wstring check_problem;
  if (zip_result != ZipResult::Ok) {
    steps_.SessionLogEntry(L"Zip err: " + std::to_wstring(static_cast<int>(zip_result)));
  } else {
    steps_.SessionLogEntry(L"Files zipped successfully");
    if (after_archive_written) RunStep([&] { after_archive_written(package); });
    // An exception while reading back counts as a failed check; otherwise check_problem would stay
    // empty and the package would pass.
    if (!RunStep([&] { check_problem = CheckPackage(package, contents.items); })) {
      check_problem = L"the archive could not be read back";
    }
    if (check_problem.empty()) {
      package_size = platform::FileSize(package);
    } else {
      steps_.SessionLogEntry(L"Package check failed: " + check_problem);
    }
  }
  // A failed check is handed on as WriteFailed, so JudgePackage sets neither flag and the single
  // files are mailed instead.
  PackageVerdict verdict =
      JudgePackage(check_problem.empty() ? zip_result : ZipResult::WriteFailed, package_size);
  verdict.Serial = serial;
  // Needed for a package that is too large as well, because the single files are attached then
  // too.
  if (!verdict.PackageUsable) RunStep([&] { WriteContentsFiles(contents); });
  return verdict;
}

void ReportRun::DeleteOldPackage() {
  const std::wstring package = app_folder_ + work_files::kPackage;
  // The result of the delete is not asked for: the verdict follows the zip result, not the
  // presence of a file.
  if (platform::FileExists(package)) platform::DeleteFileNoForce(package);
}

ZipResult ReportRun::PackFiles(const std::wstring& log_folder, PackageContents& contents) {
  LogSelection logs;
  // Selection and packing fail apart: when choosing the logs throws, logs stays empty and the rest
  // is still packed.
  RunStep([&] { logs = SelectLogs(log_folder, clock_.Local()); });
  // Starts as a failure, so that an exception in BuildArchive does not read as a finished archive.
  ZipResult zip_result = ZipResult::CannotCreate;
  RunStep([&] { zip_result = BuildArchive(log_folder, logs, contents); });
  return zip_result;
}

ZipResult ReportRun::BuildArchive(const std::wstring& log_folder, const LogSelection& logs,
                                  PackageContents& contents) {
  xc_.SetOptions(ZipOptions{});
  // Run has listed these files already, so they are only handed over here, and a missing one gets
  // no second item.
  for (const wchar_t* name : work_files::kReportFiles) {
    const std::wstring path = app_folder_ + name;
    if (platform::FileExists(path)) xc_.AddFile(path);
  }
  const std::wstring logs_path = AddBackslash(log_folder);
  contents.logs.folder = logs_path;
  // For d of 0, 1 and 2 this gives today, yesterday and the day before.
  for (int d = 0; d < 3; ++d) contents.logs.days.push_back(AddDays(clock_.Local(), -d));
  contents.logs.files_seen = logs.files_seen;
  for (const wchar_t* name : work_files::kFixedLogs) {
    const std::wstring path = logs_path + name;
    PackageItem item = Item(name, path, path);
    if (platform::FileExists(path)) {
      xc_.AddFile(path);
    } else {
      item.status = ItemStatus::Absent;
      item.reason = L"not in the log folder";
    }
    // A name already listed is not added twice, because FindItem and CheckPackage tell items apart
    // by name alone.
    if (!FindItem(contents.items, name)) contents.items.push_back(std::move(item));
  }
  // Every slot is handed over; one that no match filled is empty and adds
  // nothing.
  for (const LogList* list : {&logs.DatedLogs, &logs.SessLogs, &logs.VssLogs}) {
    for (const std::wstring& path : list->slots) {
      xc_.AddFile(path);
      if (path.empty()) continue;
      const std::wstring name = FileNameFromPath(path);
      if (FindItem(contents.items, name)) continue;
      contents.items.push_back(Item(name, logs_path, path));
      // Counts only the logs newly listed here; fixed logs and repeated names do not raise it.
      ++contents.logs.files_picked;
    }
  }
  // This item and the next must be listed before MakeArchive, since RunEntries looks both up and
  // relies on finding them. Their paths are empty because their bytes come from memory.
  contents.items.push_back(Item(kSummaryName, L"written by this run", L""));
  contents.items.push_back(Item(work_files::kSessionLog,
                                app_folder_ + work_files::kSessionLog +
                                    L" (this run's session log as it stood before packing)",
                                L""));
  xc_.SetArchivePath(app_folder_ + work_files::kPackage);
  // contents is captured by reference, so the figures RunEntries fills in are those Run later
  // checks the archive against.
  return xc_.MakeArchive([&](const PackedEntries& packed) { return RunEntries(packed, contents); });
}

std::vector<ZipMemoryEntry> ReportRun::RunEntries(const PackedEntries& packed,
                                                  PackageContents& contents) {
  for (const auto& entry : packed) {
    // Size and hash come from the packing itself, not from a second read of a file that may have
    // changed since.
    if (PackageItem* item = FindItem(contents.items, entry.name)) {
      item->size = entry.size;
      item->sha256 = entry.sha256;
    }
  }
  const DateTime now = clock_.Local();
  std::vector<ZipMemoryEntry> entries;
  PackageItem& log_item = *FindItem(contents.items, work_files::kSessionLog);
  // Read once into memory: the same bytes are hashed and packed, so log lines written later cannot
  // make the two disagree.
  const auto log = ReadWholeFile(app_folder_ + work_files::kSessionLog);
  if (log) {
    Describe(log_item, *log);
  } else {
    // Having no size, the item is not expected by CheckPackage, so an unreadable session log does
    // not spoil the package.
    log_item.status = ItemStatus::Failed;
    log_item.reason = L"the session log could not be read";
  }
  // Summary.txt lists itself without a size: it cannot hold its own hash.
  std::string summary = SummaryText(contents);
  // The summary is written after the log is described, and the manifest last, when the summary's
  // own size and hash are known.
  Describe(*FindItem(contents.items, kSummaryName), summary);
  entries.push_back(ZipMemoryEntry{kSummaryName, std::move(summary), now});
  if (log) entries.push_back(ZipMemoryEntry{work_files::kSessionLog, *log, now});
  entries.push_back(ZipMemoryEntry{kManifestName, ManifestJson(contents), now});
  return entries;
}

void ReportRun::WriteContentsFiles(PackageContents& contents) {
  // The package was not made or is not used: describe the files as they
  // stand, which are the ones mailed.
  for (PackageItem& item : contents.items) {
    // Figures from the packing are dropped, because the archive is not what gets mailed; the logs
    // therefore end up without a size.
    item.size.reset();
    item.sha256.clear();
    const bool mailed = std::find_if(work_files::kReportFiles.begin(),
                                     work_files::kReportFiles.end(), [&](const wchar_t* name) {
                                       return item.name == name;
                                     }) != work_files::kReportFiles.end();
    if (mailed && platform::FileExists(item.path)) DescribeFile(item);
  }
  PackageItem* log_item = FindItem(contents.items, work_files::kSessionLog);
  // Null when packing failed before the log was listed, which cannot be ruled out here.
  if (log_item) {
    if (const auto log = ReadWholeFile(app_folder_ + work_files::kSessionLog)) {
      // A failed read during packing may have left its mark on the item; this successful read
      // clears it.
      log_item->status = ItemStatus::Ok;
      log_item->reason.clear();
      Describe(*log_item, *log);
    }
  }
  const std::string summary = SummaryText(contents);
  if (PackageItem* summary_item = FindItem(contents.items, kSummaryName)) {
    Describe(*summary_item, summary);
  }
  // Truncate replaces a list left by an earlier run. Both lists must be on disk before the mail
  // step gathers the files that exist.
  platform::WriteFileBytes(app_folder_ + kSummaryName, summary, platform::WriteMode::Truncate);
  platform::WriteFileBytes(app_folder_ + kManifestName, ManifestJson(contents),
                           platform::WriteMode::Truncate);
}

}  // namespace quillon

#pragma once
// The diagnostics report run, from the Send button up to the package
// verdict: collect the work files, pick the recent logs, pack everything
// into "SupportPack.zip" and judge the package. The caller goes on with the
// mail step, handing it the verdict.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/log_selection.h"
#include "app/package_contents.h"
#include "app/report_steps.h"
#include "app/report_window.h"
#include "platform/clock.h"
#include "zip/zip_component.h"

namespace quillon {

// What the mail step takes over from the run.
struct PackageVerdict {
  std::wstring Serial;
  bool PackageUsable = false;    // packed, and no larger than the limit
  bool PackageTooLarge = false;  // packed, but larger than the limit
};

inline constexpr std::uint64_t kPackageSizeLimit = 10 * 1024 * 1024;
inline constexpr wchar_t kSettingsKey[] = L"Software\\Corvane\\Vaultline\\Settings";

// Run with its output appended to SysInfo.txt, so the output of an earlier
// run that was not cleaned up stays in front.
inline constexpr wchar_t kSystemInfoCommand[] = L"cmd /c systeminfo";

// The verdict on a package by the zip result and the archive's size. A size
// that cannot be read counts as a package that was not made.
PackageVerdict JudgePackage(ZipResult zip_result, std::optional<std::uint64_t> archive_size);

// The archive read back against its manifest: empty when every entry is
// there, whole and as described; otherwise what is wrong.
std::wstring CheckPackage(const std::wstring& archive_path, const std::vector<PackageItem>& items);

class ReportRun {
 public:
  // app_folder with a trailing backslash; clock gives "today" for the logs
  // and the run's time.
  ReportRun(ReportSteps& steps, ReportWindow& window, ZipComponent& xc,
            const platform::Clock& clock, std::wstring app_folder);

  // Runs every step in order; a step that fails is skipped and the next one
  // runs, so this always returns a verdict for the mail step.
  PackageVerdict Run();

  // A seam for tests: runs after the archive is written, before it is read
  // back (a test damages it here as a faulty disk would).
  std::function<void(const std::wstring& archive_path)> after_archive_written;

 private:
  void DeleteOldPackage();
  // Picks the recent logs and makes the archive; the zip result.
  ZipResult PackFiles(const std::wstring& log_folder, PackageContents& contents);
  // Hands the files to xc in the packing order and makes the archive, the
  // run's own entries last.
  ZipResult BuildArchive(const std::wstring& log_folder, const LogSelection& logs,
                         PackageContents& contents);
  // The entries after the files: Summary.txt, diag.log, manifest.json.
  std::vector<ZipMemoryEntry> RunEntries(const PackedEntries& packed, PackageContents& contents);
  // For the mail of single files: the two lists beside the work files.
  void WriteContentsFiles(PackageContents& contents);

  ReportSteps& steps_;
  ReportWindow& window_;
  ZipComponent& xc_;
  const platform::Clock& clock_;
  std::wstring app_folder_;
};

}  // namespace quillon

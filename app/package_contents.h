#pragma once
// What a support package holds, said twice: manifest.json for programs and
// Summary.txt for the technician who opens the package first. Both describe
// every file the run meant to pack, with where it came from and either its
// size and SHA-256 or, in plain words, why it is missing or unusable.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "platform/system_version.h"
#include "util/work_files.h"

namespace quillon {

inline constexpr const wchar_t* kManifestName = work_files::kManifest;
inline constexpr const wchar_t* kSummaryName = work_files::kSummary;

inline constexpr char kManifestFormat[] = "quillon-manifest/1";

enum class ItemStatus {
  Ok,      // the file was made and packed
  Failed,  // its step ran and gave no usable file (packed all the same when one exists)
  Absent,  // an optional file that is not there
};

struct PackageItem {
  std::wstring name;    // the entry name in the archive
  std::wstring source;  // where it came from: a registry path, a command line, a folder
  std::wstring path;    // the file packed; empty for what the run makes in memory
  ItemStatus status = ItemStatus::Ok;
  std::wstring reason;  // why, when not Ok
  // The bytes packed, when the item is in the archive.
  std::optional<std::uint64_t> size;
  std::string sha256;
};

struct RunFacts {
  std::wstring tool;
  std::wstring version;
  std::chrono::system_clock::time_point utc;
  int local_offset_minutes = 0;  // local time minus UTC
  std::wstring serial;
  std::wstring ticket;  // as the mail's subject carries it
  platform::SystemVersion system;
};

struct LogFacts {
  std::wstring folder;
  std::vector<DateTime> days;  // today first
  std::uint32_t files_seen = 0;
  std::uint32_t files_picked = 0;
};

struct PackageContents {
  RunFacts run;
  std::vector<PackageItem> items;
  LogFacts logs;
  int schedules = 0;
  std::vector<std::wstring> masked;  // registry paths of the masked values
};

// The local offset of the wall clock: local calendar time minus UTC, in
// whole minutes.
int LocalOffsetMinutes(std::chrono::system_clock::time_point wall, const DateTime& local);
// "2026-12-17T23:05:09Z".
std::string Iso8601Utc(std::chrono::system_clock::time_point when);
// "+01:00", "-05:30".
std::string OffsetText(int minutes);

// manifest.json: UTF-8 without a byte order mark.
std::string ManifestJson(const PackageContents& contents);
// Summary.txt: ANSI, CR LF.
std::string SummaryText(const PackageContents& contents);

}  // namespace quillon

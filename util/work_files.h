#pragma once
// The files a report run makes or packs, by name, and the fixed orders in
// which it packs, mails and removes them. Every path is the folder (with its
// trailing backslash) followed by one of these names.
#include <array>

namespace quillon::work_files {

// Written in the application folder.
inline constexpr wchar_t kSysInfo[] = L"SysInfo.txt";
inline constexpr wchar_t kRegInfo[] = L"RegInfo.txt";
inline constexpr wchar_t kSchedule[] = L"Schedule.ini";
inline constexpr wchar_t kPackage[] = L"SupportPack.zip";
inline constexpr wchar_t kSessionLog[] = L"diag.log";
// Packed when something else left it in the application folder.
inline constexpr wchar_t kSysReport[] = L"SysReport.txt";
// The package's lists of its contents, for programs and for people. Written
// beside the program only when the single work files are mailed.
inline constexpr wchar_t kManifest[] = L"manifest.json";
inline constexpr wchar_t kSummary[] = L"Summary.txt";

// The application folder's files, in the order they are packed and, when the
// package is not usable, mailed one by one.
inline constexpr std::array<const wchar_t*, 4> kReportFiles = {kSysReport, kSysInfo, kRegInfo,
                                                               kSchedule};
// The client's fixed-name logs in its log folder, packed after the report
// files in this order.
inline constexpr std::array<const wchar_t*, 4> kFixedLogs = {
    L"SessionLog.txt", L"SysStateOutput.log", L"ExchangeVssError.txt", L"ExchangeAgent.log"};
// Mailed after the work files when the package is not usable.
inline constexpr std::array<const wchar_t*, 3> kRunFiles = {kManifest, kSummary, kSessionLog};
// Removed by the clean-up after every mail step (diag.log only after a sent
// report).
inline constexpr std::array<const wchar_t*, 5> kRemovedAfterMail = {kRegInfo, kSchedule, kSysInfo,
                                                                    kManifest, kSummary};

}  // namespace quillon::work_files

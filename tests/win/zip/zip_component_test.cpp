// The zip component and the log selection on Windows files: sharing with a
// client that holds its log open, read-only attributes, hidden and system
// files, last-write times; the archives checked by Info-ZIP, 7-Zip and
// Python's zipfile run from the Linux side.
#include "zip/zip_component.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/log_selection.h"
#include "platform/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/win32/zip_peers_win.h"

namespace quillon {
namespace {
using test::CheckWithPeers;
using test::TempDir;

// Owns one file handle for its lifetime. OPEN_ALWAYS creates the file when it is absent, and the
// destructor closes the handle, so the share mode given here binds other openers until the object
// goes. Copying is deleted because two owners would close the same handle twice.
class OpenHandle {
 public:
  OpenHandle(const std::wstring& path, DWORD access, DWORD share)
      : handle_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~OpenHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  OpenHandle(const OpenHandle&) = delete;
  OpenHandle& operator=(const OpenHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Moves to the end of the file before writing, and counts a write that stored fewer bytes than
  // asked as a failure.
  bool Append(const std::string& bytes) {
    SetFilePointer(handle_, 0, nullptr, FILE_END);
    DWORD put = 0;
    return WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
           put == bytes.size();
  }

 private:
  HANDLE handle_;
};

TEST(ZipComponentWin, PacksLogsTheClientHoldsOpenForWriting) {
  TempDir dir;
  struct Case {
    const wchar_t* name;
    DWORD share;  // what the client's handle lets others do
  };
  // The first handle lets others only read, so asking for write or delete access to that log would
  // fail. Since both handles have write access, a reader must itself share writing or its open is
  // refused.
  const Case cases[] = {
      {L"SESS20240131.log", FILE_SHARE_READ},
      {L"VSS31012024.log", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
  };
  // The handles must outlive MakeArchive, or the logs would no longer be open while they are
  // packed. They sit behind unique_ptr because OpenHandle can be neither copied nor moved.
  std::vector<std::unique_ptr<OpenHandle>> held;
  ZipComponent xc;
  xc.SetOptions(ZipOptions{});
  for (const auto& c : cases) {
    held.push_back(std::make_unique<OpenHandle>(dir.file(c.name), GENERIC_WRITE, c.share));
    ASSERT_TRUE(held.back()->valid());
    ASSERT_TRUE(held.back()->Append("written while the client runs\r\n"));
    xc.AddFile(dir.file(c.name));
  }
  xc.SetArchivePath(dir.file(L"SupportPack.zip"));
  ASSERT_EQ(xc.MakeArchive(), ZipResult::Ok);
  held.clear();
  const std::string listing = CheckWithPeers(dir, dir.file(L"SupportPack.zip"));
  // 31 is the length of the appended text, 29 characters plus CR LF. The 0 after it is zip's
  // number for a stored entry; the 4,000 repeated bytes in the next test give 8, deflated.
  EXPECT_NE(listing.find("SESS20240131.log\t31\t0\t"), std::string::npos) << listing;
  EXPECT_NE(listing.find("VSS31012024.log\t31\t0\t"), std::string::npos) << listing;
}

TEST(ZipComponentWin, EntryTimeIsTheLocalLastWriteTime) {
  TempDir dir;
  const std::wstring path = dir.write(L"RegInfo.txt", std::string(4000, 'r'));
  SYSTEMTIME local{2023, 12, 0, 24, 18, 30, 45, 0};
  SYSTEMTIME utc{};
  FILETIME written{};
  // File times are kept in UTC, so the local time is converted with the current zone's rules. The
  // expected entry time is then the same in whatever zone the test runs.
  ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
  ASSERT_TRUE(SystemTimeToFileTime(&utc, &written));
  {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    CloseHandle(file);
  }
  ZipComponent xc;
  xc.SetOptions(ZipOptions{});
  xc.AddFile(path);
  xc.SetArchivePath(dir.file(L"SupportPack.zip"));
  ASSERT_EQ(xc.MakeArchive(), ZipResult::Ok);
  const std::string listing = CheckWithPeers(dir, dir.file(L"SupportPack.zip"));
  // Zip's DOS time counts seconds in steps of two: 45 is kept as 22, which reads back as 44.
  EXPECT_NE(listing.find("RegInfo.txt\t4000\t8\t2023-12-24 18:30:44\t0"), std::string::npos)
      << listing;
}

TEST(ZipComponentWin, ReadOnlyOldArchiveStaysAndFailsTheArchive) {
  TempDir dir;
  const std::wstring archive = dir.write(L"SupportPack.zip", "old package");
  ASSERT_TRUE(SetFileAttributesW(archive.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(platform::DeleteFileNoForce(archive));

  ZipComponent xc;
  xc.SetOptions(ZipOptions{});
  xc.AddFile(dir.write(L"SysInfo.txt", "Host Name: WINE\r\n"));
  xc.SetArchivePath(archive);
  // The failure must leave the old archive's bytes as they were and no .tmp file beside it.
  EXPECT_EQ(xc.MakeArchive(), ZipResult::CannotCreate);
  EXPECT_EQ(test::ReadAll(test::NativeFromSystem(archive)), "old package");
  EXPECT_EQ(GetFileAttributesW((archive + L".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
  // Windows refuses to delete a read-only file, so the attribute is taken off before the folder is
  // cleaned up.
  SetFileAttributesW(archive.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(LogSelectionWin, HiddenAndSystemFilesAndFoldersAreNotPicked) {
  TempDir dir;
  const std::wstring plain = dir.write(L"SESS20240131a.log", "log");
  const std::wstring hidden = dir.write(L"SESS20240131b.log", "log");
  const std::wstring system = dir.write(L"SESS20240131c.log", "log");
  const std::wstring upper = dir.write(L"SESS20240131D.LOG", "log");
  ASSERT_TRUE(SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW(system.c_str(), FILE_ATTRIBUTE_SYSTEM));
  // A folder whose name fits the log pattern must not be counted as a log.
  ASSERT_TRUE(CreateDirectoryW(dir.file(L"SESS20240131e.log").c_str(), nullptr));

  const LogSelection selection = SelectLogs(dir.folder(), DateTime{2024, 1, 31, 12, 0, 0});
  EXPECT_EQ(selection.SessLogs.count, 2u);
  std::vector<std::wstring> stored(selection.SessLogs.slots.begin(),
                                   selection.SessLogs.slots.begin() + 2);
  // Sorting makes the check independent of the order in which the logs were found. The paths first
  // differ after the date, where 'D' (0x44) sorts before 'a' (0x61), so the upper-case name comes
  // first.
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (std::vector<std::wstring>{upper, plain}));
  SetFileAttributesW(system.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace quillon

/*
 * Builds a scratch folder under the user's temp path, copies the program and the given files into
 * it, and empties and removes it on destruction. CloseAndSend and IconFiles declare their App
 * after the copy, so the App is destroyed first and the folder is cleaned up once the program has
 * been ended.
 */
#include "tests/tools/driver/installed_copy.h"

#include <windows.h>

#include "platform/win32/unique_handle.h"
#include "tests/tools/driver/checks.h"
#include "tests/tools/driver/window_access.h"

namespace quillon::driver {

InstalledCopy::InstalledCopy(const std::wstring& exe,
                             const std::map<std::wstring, std::string>& files) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  // GetTempPathW ends its path with a backslash, so the name is appended directly. The process id
  // keeps drivers running side by side apart; the tick count tells apart the copies made by one
  // driver.
  folder_ = std::wstring(temp) + L"quillon-driver-" + std::to_wstring(GetCurrentProcessId()) +
            L"-" + std::to_wstring(GetTickCount64());
  CreateDirectoryW(folder_.c_str(), nullptr);
  exe_ = folder_ + L"\\QuillonReport.exe";
  CHECK(CopyFileW(exe.c_str(), exe_.c_str(), FALSE) != FALSE);
  for (const auto& [name, bytes] : files) {
    // Share mode 0 shuts out other openers while the handle is open, so it lives for one turn of
    // the loop only.
    const platform::UniqueHandle file(CreateFileW((folder_ + L"\\" + name).c_str(), GENERIC_WRITE,
                                                  0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                                  nullptr));
    DWORD written = 0;
    WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
}

InstalledCopy::~InstalledCopy() {
  // The program may still be closing its image file.
  WaitFor([&] { return DeleteFileW(exe_.c_str()) != FALSE; }, 5000);
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW((folder_ + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      // Subfolders, including the "." and ".." entries, are passed over; only files are deleted.
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW((folder_ + L"\\" + data.cFileName).c_str());
      }
    } while (FindNextFileW(find, &data));
    // The search handle is closed first because an open one can keep the folder from being
    // removed, and RemoveDirectoryW takes only an empty folder.
    FindClose(find);
  }
  RemoveDirectoryW(folder_.c_str());
}

std::string ReadFileBytes(const std::wstring& path) {
  std::string bytes;
  const platform::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                                nullptr));
  if (!file.valid()) return bytes;
  char buffer[4096];
  DWORD got = 0;
  // A successful read of zero bytes marks the end of the file. An empty file therefore returns the
  // same empty string as one that cannot be opened.
  while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  return bytes;
}

}  // namespace quillon::driver

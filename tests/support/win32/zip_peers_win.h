#pragma once
// Windows tests: the real zip readers of the Linux side (Info-ZIP unzip,
// 7-Zip, Python's zipfile) run on an archive the test made under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "tests/support/temp_dir.h"

namespace quillon::test {

// Wine starts Linux programs through CreateProcess, so the real readers
// check the archive where a user would meet it. Such a process is not
// waited for through its handle and its exit code does not come back: a
// shell writes the output and the code to a file and renames it when done.
inline std::string RunLinuxShell(const std::wstring& script, const std::wstring& unix_out,
                                 const std::wstring& windows_out) {
  // The shell lets go of the streams it inherits from the test at once, so
  // nothing of it holds the test runner's pipes.
  const std::wstring line = L"/usr/bin/sh -c \"exec </dev/null >/dev/null 2>&1; (" + script +
                            L") >'" + unix_out + L".part' 2>&1; echo exit=$? >>'" + unix_out +
                            L".part'; mv '" + unix_out + L".part' '" + unix_out + L"'\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring mutable_line = line;
  if (!CreateProcessW(nullptr, mutable_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return "<not started>";
  }
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  for (int waited = 0; waited < 600; ++waited) {
    if (GetFileAttributesW(windows_out.c_str()) != INVALID_FILE_ATTRIBUTES) {
      return ReadAll(test::NativeFromSystem(windows_out));
    }
    Sleep(50);
  }
  return "<timed out>";
}

// The Linux path of a Windows path, from Wine's own mapping.
inline std::wstring UnixPath(const std::wstring& path) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  const auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (to_unix == nullptr) return path;
  char* unix_path = to_unix(path.c_str());
  if (unix_path == nullptr) return path;
  std::wstring result(unix_path, unix_path + std::strlen(unix_path));
  HeapFree(GetProcessHeap(), 0, unix_path);
  return result;
}

// Runs the three readers on the archive; returns what Python's zipfile saw.
inline std::string CheckWithPeers(const TempDir& dir, const std::wstring& archive) {
  const std::wstring unix_archive = L"'" + UnixPath(archive) + L"'";
  const auto run = [&dir](const std::wstring& name, const std::wstring& script) {
    const std::wstring out = dir.file(name);
    return RunLinuxShell(script, UnixPath(dir.folder()) + L"/" + name, out);
  };
  const std::string unzip = run(L"unzip.txt", L"unzip -t " + unix_archive);
  EXPECT_NE(unzip.find("No errors detected"), std::string::npos) << unzip;
  EXPECT_NE(unzip.find("exit=0"), std::string::npos) << unzip;
  const std::string seven = run(L"7z.txt", L"7z t " + unix_archive);
  EXPECT_NE(seven.find("Everything is Ok"), std::string::npos) << seven;
  EXPECT_NE(seven.find("exit=0"), std::string::npos) << seven;
  const std::wstring script = UnixPath(std::wstring(QR_FIXTURES_DIR) + L"\\zip\\check_zip.py");
  const std::string python =
      run(L"zipfile.txt", L"/usr/bin/python3 '" + script + L"' " + unix_archive);
  EXPECT_NE(python.find("testzip\tok"), std::string::npos) << python;
  EXPECT_NE(python.find("exit=0"), std::string::npos) << python;
  return python;
}

}  // namespace quillon::test

// A copy of QuillonReport.exe in a scratch folder, with the files a case puts
// beside it (its settings, its icon); the folder goes with the copy, along
// with the work files and the log a report run leaves there.
#pragma once

#include <map>
#include <string>

namespace quillon::driver {

class InstalledCopy {
 public:
  InstalledCopy(const std::wstring& exe, const std::map<std::wstring, std::string>& files);
  ~InstalledCopy();
  InstalledCopy(const InstalledCopy&) = delete;
  InstalledCopy& operator=(const InstalledCopy&) = delete;

  const std::wstring& exe() const { return exe_; }

 private:
  std::wstring folder_;
  std::wstring exe_;
};

// The bytes of a file, empty when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);

}  // namespace quillon::driver

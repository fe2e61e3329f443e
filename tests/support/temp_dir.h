#pragma once
// A scratch folder for one test, removed with everything in it afterwards.
#include <filesystem>
#include <string>
#include <string_view>

namespace quillon::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& native() const { return path_; }
  // The folder in the system's own form, with a trailing backslash.
  std::wstring folder() const;
  // A file in the folder, in the system's own form.
  std::wstring file(std::wstring_view name) const;
  // Writes bytes to a file in the folder; returns its system path.
  std::wstring write(std::wstring_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// A native path in the system's own form (backslashes).
std::wstring SystemPath(const std::filesystem::path& path);
// The system's form back to a native path.
std::filesystem::path NativeFromSystem(std::wstring_view path);
// The whole content of a file, or "<missing>".
std::string ReadAll(const std::filesystem::path& path);

}  // namespace quillon::test

/*
 * Makes a scratch folder under the system's temporary directory and translates between native
 * paths and the backslash form. Paths are stored natively in path_ and converted only when handed
 * out, so file access here never depends on backslashes being separators.
 */
#include "tests/support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

namespace quillon::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  // The counter separates folders made in the same clock tick of one process: stamp 5000 gives
  // "5000-0", then "5000-1".
  path_ = fs::temp_directory_path() /
          ("quillon-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Read-only files left by a test would stop the removal on Windows.
  for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

std::wstring TempDir::folder() const {
  std::wstring folder = SystemPath(path_);
  if (folder.empty() || folder.back() != L'\\') folder += L'\\';
  return folder;
}

std::wstring TempDir::file(std::wstring_view name) const { return folder() + std::wstring(name); }

std::wstring TempDir::write(std::wstring_view name, std::string_view bytes) const {
  // Opened by the native path, since on POSIX a backslash is an ordinary character in a file name.
  // The stream closes on return, before the caller uses the path.
  std::ofstream out(path_ / fs::path(std::wstring(name)), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file(name);
}

std::wstring SystemPath(const fs::path& path) {
  std::wstring text = path.wstring();
  for (wchar_t& ch : text) {
    if (ch == L'/') ch = L'\\';
  }
  return text;
}

fs::path NativeFromSystem(std::wstring_view path) {
  std::wstring text(path);
#ifndef _WIN32
  for (wchar_t& ch : text) {
    if (ch == L'\\') ch = L'/';
  }
#endif
  return fs::path(text);
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream content;
  // An empty file only sets content's failbit, so the result is "", not "<missing>".
  content << in.rdbuf();
  return content.str();
}

}  // namespace quillon::test

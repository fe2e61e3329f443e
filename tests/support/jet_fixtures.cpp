/*
 * Finds Jet fixtures under QR_FIXTURES_DIR, building paths in backslash form and converting them
 * with NativeFromSystem for file access.
 */
#include "tests/support/jet_fixtures.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace quillon::test {

namespace fs = std::filesystem;

std::wstring BackupDbFixture(std::wstring_view name) {
  const std::wstring path = std::wstring(QR_FIXTURES_DIR) + L"\\backup-db\\" + std::wstring(name);
  // ADD_FAILURE marks the test failed without stopping it, so the caller still receives the path.
  if (!fs::is_regular_file(NativeFromSystem(path))) {
    ADD_FAILURE() << "the Jet fixture " << NativeFromSystem(path) << " is missing";
  }
  return path;
}

fs::path CorpusFixture(std::string_view name) {
  const fs::path path = NativeFromSystem(std::wstring(QR_FIXTURES_DIR) + L"\\jet-corpus") / name;
  if (!fs::is_regular_file(path)) ADD_FAILURE() << "the Jet fixture " << path << " is missing";
  return path;
}

std::string BackupDbBytes(std::wstring_view name) {
  // A missing file is reported by BackupDbFixture before ReadAll runs.
  return ReadAll(NativeFromSystem(BackupDbFixture(name)));
}

}  // namespace quillon::test

#pragma once
// The Jet files of tests/fixtures: the backup databases and the corpus of
// files written by other programs. A missing file fails the test that asks
// for it (the tests never skip for want of a fixture).
#include <filesystem>
#include <string>
#include <string_view>

namespace quillon::test {

// tests/fixtures/backup-db/<name> in the system's own form.
std::wstring BackupDbFixture(std::wstring_view name);
// tests/fixtures/jet-corpus/<name>, native.
std::filesystem::path CorpusFixture(std::string_view name);
// The bytes of a backup database fixture.
std::string BackupDbBytes(std::wstring_view name);

}  // namespace quillon::test

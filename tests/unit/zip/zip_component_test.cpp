/*
 * Packs real files and lets independent zip readers judge the archives. The component tests set
 * options, add files, set the archive path and call MakeArchive, then check both the result code
 * and what is left on disk. The writer tests add entries directly and call Finish, inside a block
 * of their own so that the writer is destroyed before the archive is read. Two further tests check
 * the conversion of timestamps and names without writing any file.
 */
#include "zip/zip_component.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "tests/support/posix/zip_peers.h"
#include "tests/support/temp_dir.h"
#include "zip/zip_writer.h"

namespace quillon::platform {
namespace {
namespace fs = std::filesystem;
using test::TempDir;

using test::ExpectPeersAccept;

// The method and the flag are kept as text because they are compared with the strings in the
// Python listing.
struct FileCase {
  std::wstring name;  // as created on disk
  std::string utf8;   // the same name as the archive records it
  std::string content;
  std::string method;  // what the writer should choose
  std::string utf8_flag;
};

TEST(ZipComponentTest, RealReadersGetEveryEntryBackByteExact) {
  TempDir dir;
  const std::vector<FileCase> cases = {
      // Larger than the writer's buffers: its header is patched after a flush.
      {L"app.log", "app.log", test::LogLikeText(3 * 1024 * 1024), "8", "0"},
      // Incompressible and larger than one read: stored by reading it again.
      {L"noise.bin", "noise.bin", test::NoiseBytes(700 * 1024), "0", "0"},
      // Incompressible and small: stored from memory.
      {L"tiny.txt", "tiny.txt", "x", "0", "0"},
      {L"empty.log", "empty.log", "", "0", "0"},
      {L"small.txt", "small.txt", std::string(2000, 'a'), "8", "0"},
      {L"J\u00f6rg \u20ac.log", "J\xc3\xb6rg \xe2\x82\xac.log", "non-ASCII name\r\n", "0", "1"},
  };
  ZipComponent xc;
  xc.SetOptions(ZipOptions{});
  // Pairs each entry name with the file it came from, so the Python reader can compare the
  // contents and report "same".
  std::vector<std::pair<std::string, fs::path>> sources;
  for (const auto& c : cases) {
    // Written through the platform layer: the test's C locale cannot map
    // non-ASCII wide names for std::filesystem.
    const std::wstring path = dir.file(c.name);
    ASSERT_TRUE(WriteFileBytes(path, c.content, WriteMode::Truncate));
    // A path built from char8_t text is taken as UTF-8 whatever the C locale is, so it reaches the
    // file just written under the wide name.
    const fs::path native = dir.native() / fs::path(std::u8string(c.utf8.begin(), c.utf8.end()));
    ASSERT_TRUE(test::SetLocalWriteTime(native, 2024, 1, 31, 13, 45, 17));
    xc.AddFile(path);
    sources.emplace_back(c.utf8, native);
  }
  const std::wstring archive = dir.file(L"SupportPack.zip");
  xc.SetArchivePath(archive);
  ASSERT_EQ(xc.MakeArchive(), ZipResult::Ok);

  const fs::path native = test::NativeFromSystem(archive);
  ExpectPeersAccept(native);
  const auto listing = test::PythonZipfile(native, sources);
  ASSERT_EQ(listing.exit_code, 0) << listing.raw;
  EXPECT_EQ(listing.testzip, "ok");
  // The sizes must match before the loop below uses the same index for both lists. It also relies
  // on entries keeping the order in which they were added.
  ASSERT_EQ(listing.entries.size(), cases.size()) << listing.raw;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].utf8);
    const auto& entry = listing.entries[i];
    EXPECT_EQ(entry.name, cases[i].utf8);
    EXPECT_EQ(entry.size, std::to_string(cases[i].content.size()));
    EXPECT_EQ(entry.method, cases[i].method);
    // MS-DOS times keep even seconds: 17 is recorded as 16.
    EXPECT_EQ(entry.date_time, "2024-01-31 13:45:16");
    EXPECT_EQ(entry.utf8_flag, cases[i].utf8_flag);
    EXPECT_EQ(entry.content, "same");
  }
  // The temporary name next to the archive must be gone after a successful run.
  EXPECT_FALSE(fs::exists(test::NativeFromSystem(archive + L".tmp")));
}

TEST(ZipComponentTest, EntriesAreBareNamesStoredOnceEmptyPathsAddNothing) {
  TempDir dir;
  fs::create_directories(dir.native() / "logs" / "sub");
  fs::create_directories(dir.native() / "other");
  // Writes a file below the temporary folder and returns its path in the form the component takes.
  const auto put = [&dir](const fs::path& relative, const std::string& bytes) {
    std::ofstream(dir.native() / relative, std::ios::binary) << bytes;
    return test::SystemPath(dir.native() / relative);
  };
  const std::wstring first = put("logs/sub/SESS20240131.log", "first");
  put("other/SESS20240131.log", "second file, same name");
  const std::wstring vss = put("logs/VSS31012024.log", "vss");

  ZipComponent xc;
  xc.SetOptions(ZipOptions{});
  // The detour through ".." names the same file as first, so the two spellings must be recognised
  // as one.
  xc.AddFile(dir.folder() + L"logs\\sub\\..\\sub\\SESS20240131.log");
  xc.AddFile(L"");
  xc.AddFile(first);  // the same file again, spelled differently
  // Paths that differ only in case also count as the same file.
  xc.AddFile(dir.folder() + L"LOGS\\SUB\\sess20240131.LOG");
  // This is a different file, but its bare name is already taken, so it is left out: the first
  // file added under a name wins.
  xc.AddFile(dir.folder() + L"other\\SESS20240131.log");
  xc.AddFile(L"");
  xc.AddFile(vss);
  xc.SetArchivePath(dir.file(L"SupportPack.zip"));
  ASSERT_EQ(xc.MakeArchive(), ZipResult::Ok);

  const fs::path native = dir.native() / "SupportPack.zip";
  ExpectPeersAccept(native);
  const auto listing =
      test::PythonZipfile(native, {{"SESS20240131.log", test::NativeFromSystem(first)}});
  // Five non-empty paths shrink to two entries. The content check below against the first file
  // shows which of the two equally named files was kept.
  ASSERT_EQ(listing.entries.size(), 2u) << listing.raw;
  EXPECT_EQ(listing.entries[0].name, "SESS20240131.log");
  EXPECT_EQ(listing.entries[0].content, "same");
  EXPECT_EQ(listing.entries[1].name, "VSS31012024.log");
}

TEST(ZipComponentTest, NothingAddedWritesNoArchive) {
  TempDir dir;
  ZipComponent xc;
  xc.SetOptions(ZipOptions{});
  // An empty path is ignored, which leaves the list empty, and that has a result of its own rather
  // than producing an archive without entries.
  xc.AddFile(L"");
  xc.SetArchivePath(dir.file(L"SupportPack.zip"));
  EXPECT_EQ(xc.MakeArchive(), ZipResult::NothingToAdd);
  EXPECT_FALSE(fs::exists(dir.native() / "SupportPack.zip"));
}

TEST(ZipWriterTest, ArchiveWithoutEntriesIsReadable) {
  TempDir dir;
  const std::wstring archive = dir.file(L"empty.zip");
  {
    ZipWriter writer(OutputFile::Create(archive), 6);
    // The writer itself accepts having no entries; refusing an empty list is left to the
    // component.
    ASSERT_EQ(writer.Finish(), ZipWriteStatus::Ok);
  }
  const fs::path native = test::NativeFromSystem(archive);
  EXPECT_EQ(fs::file_size(native), 22u);  // the end record alone
  const auto seven = test::SevenZipTest(native);
  EXPECT_EQ(seven.exit_code, 0) << seven.output;
  // Info-ZIP warns about an empty archive (exit code 1) but finds no error.
  const auto unzip = test::UnzipTest(native);
  EXPECT_LE(unzip.exit_code, 1) << unzip.output;
  EXPECT_NE(unzip.output.find("empty"), std::string::npos) << unzip.output;
  const auto listing = test::PythonZipfile(native);
  EXPECT_EQ(listing.exit_code, 0) << listing.raw;
  EXPECT_TRUE(listing.entries.empty());
}

TEST(ZipComponentTest, OldArchiveIsReplacedNeverAppendedTo) {
  TempDir dir;
  // The old file opens with the signature of a local header, so it looks like the start of an
  // archive. Appending would leave these bytes in front of the new one.
  const std::wstring archive = dir.write(L"SupportPack.zip", "PK\x03\x04 left by an earlier run");
  ZipComponent xc;
  xc.SetOptions(ZipOptions{});
  xc.AddFile(dir.write(L"RegInfo.txt", "registry"));
  xc.SetArchivePath(archive);
  ASSERT_EQ(xc.MakeArchive(), ZipResult::Ok);
  const fs::path native = test::NativeFromSystem(archive);
  ExpectPeersAccept(native);
  const auto listing = test::PythonZipfile(native);
  ASSERT_EQ(listing.entries.size(), 1u) << listing.raw;
  EXPECT_EQ(listing.entries[0].name, "RegInfo.txt");
}

TEST(ZipComponentTest, ReadOnlyOldArchiveStaysAndFailsTheArchive) {
  TempDir dir;
  const std::string old_bytes = "an old package that could not be deleted";
  const std::wstring archive = dir.write(L"SupportPack.zip", old_bytes);
  test::MakeReadOnly(test::NativeFromSystem(archive));
  // Confirms the precondition: if the read-only file could be deleted here, the rest of the test
  // would prove nothing.
  ASSERT_FALSE(DeleteFileNoForce(archive));
  ZipComponent xc;
  xc.SetOptions(ZipOptions{});
  xc.AddFile(dir.write(L"RegInfo.txt", "registry"));
  xc.SetArchivePath(archive);
  EXPECT_EQ(xc.MakeArchive(), ZipResult::CannotCreate);
  // The failed run must leave the old file byte for byte as it was and no temporary file beside
  // it.
  EXPECT_EQ(test::ReadAll(test::NativeFromSystem(archive)), old_bytes);
  EXPECT_FALSE(fs::exists(test::NativeFromSystem(archive + L".tmp")));
}

TEST(ZipComponentTest, InputThatCannotBeReadFailsTheArchive) {
  TempDir dir;
  fs::create_directories(dir.native() / "a folder.log");
  struct Case {
    const char* what;
    std::wstring path;
  };
  const Case cases[] = {
      {"missing file", dir.file(L"gone.log")},
      {"folder", dir.file(L"a folder.log")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new component for each case keeps the unreadable path of one case out of the next.
    ZipComponent xc;
    xc.SetOptions(ZipOptions{});
    // A readable file comes first, so the test shows that one bad input fails the whole archive
    // instead of being skipped.
    xc.AddFile(dir.write(L"RegInfo.txt", "registry"));
    xc.AddFile(c.path);
    xc.SetArchivePath(dir.file(L"SupportPack.zip"));
    EXPECT_EQ(xc.MakeArchive(), ZipResult::InputUnreadable);
    EXPECT_FALSE(fs::exists(dir.native() / "SupportPack.zip"));
    EXPECT_FALSE(fs::exists(dir.native() / "SupportPack.zip.tmp"));
  }
}

TEST(ZipComponentTest, ArchiveThatCannotBeCreatedFails) {
  TempDir dir;
  ZipComponent xc;
  xc.SetOptions(ZipOptions{});
  xc.AddFile(dir.write(L"RegInfo.txt", "registry"));
  xc.SetArchivePath(dir.file(L"no such folder\\SupportPack.zip"));
  EXPECT_EQ(xc.MakeArchive(), ZipResult::CannotCreate);

  xc.SetOptions(ZipOptions{});
  // The file was already written above, so only its path is needed.
  xc.AddFile(dir.file(L"RegInfo.txt"));
  EXPECT_EQ(xc.MakeArchive(), ZipResult::CannotCreate);  // no archive path set
}

// Zip64: an entry past 4 GiB. The file is sparse, so it costs no disk; the
// fastest level keeps the test short, the records are the same.
TEST(ZipWriterTest, EntryPastFourGibUsesZip64) {
  TempDir dir;
  const fs::path big = dir.native() / "huge.log";
  // 4,294,971,392 bytes, just more than a 32-bit size field can hold.
  const std::uint64_t size = 0x100000000ull + 4096;
  {
    // The block closes the stream, so the text is on disk before the file is resized.
    std::ofstream out(big, std::ios::binary);
    out << "head of a very large log\r\n";
  }
  // Growing the file adds zeros that read back normally, and a file system with sparse files does
  // not have to store them.
  fs::resize_file(big, size);
  const std::wstring archive = dir.file(L"big.zip");
  {
    ZipWriter writer(OutputFile::Create(archive), 1);
    // Small entries on both sides of the large one show that Zip64 fields for one entry do not
    // disturb its neighbours.
    ASSERT_EQ(writer.AddFile(dir.write(L"before.txt", "before"), L"before.txt"),
              ZipWriteStatus::Ok);
    ASSERT_EQ(writer.AddFile(test::SystemPath(big), L"huge.log"), ZipWriteStatus::Ok);
    ASSERT_EQ(writer.AddFile(dir.write(L"after.txt", "after"), L"after.txt"), ZipWriteStatus::Ok);
    ASSERT_EQ(writer.Finish(), ZipWriteStatus::Ok);
  }
  const fs::path native = test::NativeFromSystem(archive);
  ExpectPeersAccept(native);
  const auto listing = test::PythonZipfile(native, {{"after.txt", dir.native() / "after.txt"}});
  ASSERT_EQ(listing.exit_code, 0) << listing.raw;
  EXPECT_EQ(listing.testzip, "ok");
  ASSERT_EQ(listing.entries.size(), 3u) << listing.raw;
  EXPECT_EQ(listing.entries[1].name, "huge.log");
  // The full size must come back; a value cut to 32 bits would read 4096.
  EXPECT_EQ(listing.entries[1].size, std::to_string(size));
  // Its local header lies past 4 GiB: reached only through the Zip64 offset.
  EXPECT_EQ(listing.entries[2].content, "same");
}

// Zip64 end records once the entries pass 65,534; not one entry earlier.
TEST(ZipWriterTest, EntryCountPastClassicLimitUsesZip64EndRecords) {
  TempDir dir;
  const std::wstring source = dir.write(L"line.txt", "one line\r\n");
  // The classic end record counts entries in 16 bits, and 65535 there is the mark that sends
  // readers to the Zip64 record. So 65534 is the largest count that can be written the old way.
  for (const std::size_t count : {std::size_t{65534}, std::size_t{65535}}) {
    SCOPED_TRACE(count);
    const std::wstring archive = dir.file(L"many" + std::to_wstring(count) + L".zip");
    {
      ZipWriter writer(OutputFile::Create(archive), 6);
      for (std::size_t i = 0; i < count; ++i) {
        // The same small file is added each time under a new name, which makes many distinct
        // entries from one input.
        ASSERT_EQ(writer.AddFile(source, L"e" + std::to_wstring(i) + L".txt"), ZipWriteStatus::Ok);
      }
      ASSERT_EQ(writer.Finish(), ZipWriteStatus::Ok);
    }
    const fs::path native = test::NativeFromSystem(archive);
    const std::string bytes = test::ReadAll(native);
    // These four bytes are the signature of the Zip64 end record.
    const bool has_zip64_end = bytes.find(std::string("PK\x06\x06", 4)) != std::string::npos;
    EXPECT_EQ(has_zip64_end, count > 65534);
    ExpectPeersAccept(native);
    const auto listing = test::PythonZipfile(native);
    EXPECT_EQ(listing.testzip, "ok");
    EXPECT_EQ(listing.entries.size(), count);
  }
}

TEST(ZipWriterTest, DosDateTimeKeepsEvenSecondsAndClampsToItsRange) {
  struct Case {
    DateTime value;
    DateTime recorded;
  };
  // The year has seven bits counted from 1980, so it ends at 2107. Earlier times become the first
  // moment of 1980, later ones the last even second of 2107.
  const Case cases[] = {
      {{2024, 1, 31, 13, 45, 17}, {2024, 1, 31, 13, 45, 16}},
      {{1980, 1, 1, 0, 0, 0}, {1980, 1, 1, 0, 0, 0}},
      {{1979, 12, 31, 23, 59, 59}, {1980, 1, 1, 0, 0, 0}},
      {{2107, 12, 31, 23, 59, 59}, {2107, 12, 31, 23, 59, 58}},
      {{2108, 1, 1, 0, 0, 0}, {2107, 12, 31, 23, 59, 58}},
  };
  for (const auto& c : cases) {
    const DosDateTime dos = ToDosDateTime(c.value);
    // Unpacks the fields again: seven bits of year, four of month and five of day, then five of
    // hour, six of minute and five of half seconds. 17 seconds are stored as 8 and come back as
    // 16.
    const DateTime back{1980 + (dos.date >> 9), (dos.date >> 5) & 0xF,  dos.date & 0x1F,
                        dos.time >> 11,         (dos.time >> 5) & 0x3F, (dos.time & 0x1F) * 2};
    EXPECT_EQ(back, c.recorded) << c.value.year << "-" << c.value.second;
  }
}

TEST(ZipWriterTest, NamesAreAsciiOrUtf8WithFlag) {
  struct Case {
    std::wstring name;
    std::string bytes;
    bool utf8;
  };
  // A name in plain ASCII leaves the flag off. One character beyond it turns the flag on and the
  // whole name is written as UTF-8, where U+00E9 becomes C3 A9.
  const Case cases[] = {
      {L"SysInfo.txt", "SysInfo.txt", false},
      {L"caf\u00e9.log", "caf\xc3\xa9.log", true},
      {L"\u65e5\u672c.log", "\xe6\x97\xa5\xe6\x9c\xac.log", true},
  };
  for (const auto& c : cases) {
    const ZipName encoded = EncodeZipName(c.name);
    EXPECT_EQ(encoded.bytes, c.bytes);
    EXPECT_EQ(encoded.utf8, c.utf8);
  }
}

}  // namespace
}  // namespace quillon::platform

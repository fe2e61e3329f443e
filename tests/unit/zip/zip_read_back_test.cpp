// The read-back check of an archive: it accepts what real writers make and
// names the fault in an archive damaged after it was written.
#include "zip/zip_read_back.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/files.h"
#include "platform/sha256.h"
#include "tests/support/posix/zip_peers.h"
#include "tests/support/temp_dir.h"
#include "zip/zip_component.h"

namespace quillon {
namespace {
namespace fs = std::filesystem;
using test::TempDir;

struct Source {
  std::wstring name;
  std::string content;
};

// The order matters: ExpectEntriesOfSources compares entry by entry at the same index. The list is
// built anew for writing and again for comparing, so the generated contents must be the same on
// each call.
std::vector<Source> Sources() {
  return {{L"RegInfo.txt", test::LogLikeText(300 * 1024)},  // deflated, several reads
          {L"noise.bin", test::NoiseBytes(5000)},           // stored
          {L"empty.log", ""},
          {L"J\u00f6rg.log", "a name in UTF-8\r\n"}};
}

// Writes the sources as files into dir, packs them in list order and returns the archive's path.
// It returns a value, so it can use EXPECT but not ASSERT: after a failed step it still goes on
// and returns the path.
std::wstring WriteArchive(const TempDir& dir) {
  ZipComponent xc;
  xc.SetOptions(ZipOptions{});
  for (const Source& source : Sources()) {
    // Through the platform layer: the test's C locale cannot map the
    // non-ASCII name for std::filesystem.
    const std::wstring path = dir.file(source.name);
    EXPECT_TRUE(platform::WriteFileBytes(path, source.content, platform::WriteMode::Truncate));
    xc.AddFile(path);
  }
  const std::wstring archive = dir.file(L"SupportPack.zip");
  xc.SetArchivePath(archive);
  EXPECT_EQ(xc.MakeArchive(), ZipResult::Ok);
  return archive;
}

// An ASSERT here leaves this helper, not the test that called it. The size check has to come
// before the loop, which indexes read.entries by the position in sources.
void ExpectEntriesOfSources(const ZipReadBack& read) {
  // The problem text is wide; it is narrowed character by character for the message, which keeps
  // ASCII text readable.
  ASSERT_TRUE(read.ok) << std::string(read.problem.begin(), read.problem.end());
  const auto sources = Sources();
  ASSERT_EQ(read.entries.size(), sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    EXPECT_EQ(read.entries[i].name, sources[i].name);
    EXPECT_EQ(read.entries[i].size, sources[i].content.size());
    EXPECT_EQ(read.entries[i].sha256, platform::Sha256Hex(sources[i].content));
  }
}

TEST(ZipReadBackTest, OwnArchiveReadsBackWithEveryEntrysBytes) {
  TempDir dir;
  ExpectEntriesOfSources(ReadBackZip(WriteArchive(dir)));
}

// Info-ZIP's zip, from a pipe: data descriptors and Zip64 extra fields that
// our writer never makes.
TEST(ZipReadBackTest, ArchiveOfInfoZipReadsBack) {
  TempDir dir;
  const std::string content = test::LogLikeText(100 * 1024);
  dir.write(L"piped.log", content);
  const fs::path archive = dir.native() / "peer.zip";
  // The first lone dash sends the archive to standard output, the second takes the data from
  // standard input. The input then has no file name, so the checks below compare size and digest
  // but no name.
  const auto made = test::RunCommand("cd " + test::ShellQuote(dir.native().string()) +
                                     " && zip -q -fz - - < piped.log > peer.zip");
  ASSERT_EQ(made.exit_code, 0) << made.output;
  const ZipReadBack read = ReadBackZip(test::SystemPath(archive));
  ASSERT_TRUE(read.ok) << std::string(read.problem.begin(), read.problem.end());
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(read.entries[0].size, content.size());
  EXPECT_EQ(read.entries[0].sha256, platform::Sha256Hex(content));
}

std::size_t Find(const std::string& bytes, const std::string& what, std::size_t from = 0) {
  const std::size_t at = bytes.find(what, from);
  EXPECT_NE(at, std::string::npos) << what;
  return at;
}

// The offset of the first data byte of the entry whose local header holds name.
std::size_t DataOf(const std::string& bytes, const std::string& name) {
  // The first occurrence of the name is taken as the one in the local header, which holds as long
  // as no earlier entry's bytes contain that name.
  const std::size_t name_at = Find(bytes, name);
  // The fixed part of a local header is 30 bytes and the name follows it directly.
  const std::size_t header = name_at - 30;
  // The length of the extra field is stored low byte first at offset 28. The casts keep a byte of
  // 0x80 or more from turning negative before the two are joined.
  const auto extra = static_cast<unsigned char>(bytes[header + 28]) |
                     (static_cast<unsigned char>(bytes[header + 29]) << 8);
  // The extra field lies between the name and the data, so both lengths are skipped.
  return name_at + name.size() + static_cast<std::size_t>(extra);
}

std::size_t CentralOf(const std::string& bytes, const std::string& name) {
  // Starting at the first central header's signature passes over the same name in the local
  // header. The fixed part of a central header is 46 bytes, hence the step back from the name to
  // the header's start.
  const std::size_t directory = Find(bytes, "PK\x01\x02");
  return Find(bytes, name, directory) - 46;
}

struct Damage {
  const char* label;
  std::function<void(std::string&)> apply;
  const wchar_t* problem;  // a part of the problem text
};

TEST(ZipReadBackTest, DamageAfterWritingIsFoundAndNamed) {
  // In a central header offset 16 is the CRC-32 and 24 the uncompressed size: flipping the lowest
  // bit of 5000 makes the directory claim 5001. For empty.log, 39 is the 30-byte header plus a
  // 9-letter name, which leads back to the signature when there is no extra field. The end record
  // is 22 bytes without a comment, so losing 10 bytes breaks it; its offset 10 holds the total
  // count, changed from 4 to 9. A flipped bit in deflated data can break the stream or just the
  // checksum, so that case asks for no more than the entry's name.
  const std::vector<Damage> damages = {
      {"deflated_data_byte", [](std::string& b) { b[DataOf(b, "RegInfo.txt") + 5000] ^= 0x10; },
       L"entry RegInfo.txt"},
      {"stored_data_byte", [](std::string& b) { b[DataOf(b, "noise.bin") + 17] ^= 0x01; },
       L"entry noise.bin: its CRC-32 does not match"},
      {"crc_in_directory", [](std::string& b) { b[CentralOf(b, "noise.bin") + 16] ^= 0x01; },
       L"entry noise.bin: its CRC-32 does not match"},
      {"size_in_directory", [](std::string& b) { b[CentralOf(b, "noise.bin") + 24] ^= 0x01; },
       L"entry noise.bin: holds 5000 bytes"},
      {"local_header_signature", [](std::string& b) { b[DataOf(b, "empty.log") - 39] = 'X'; },
       L"entry empty.log: no local header"},
      {"cut_short", [](std::string& b) { b.resize(b.size() - 10); }, L"no end record"},
      {"directory_count", [](std::string& b) { b[b.size() - 22 + 10] = 9; },
       L"the central directory"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.label);
    // A new folder and archive for each case, so one damage can't hide or cause the next one's
    // problem.
    TempDir dir;
    const std::wstring archive = WriteArchive(dir);
    std::string bytes = test::ReadAll(test::NativeFromSystem(archive));
    damage.apply(bytes);
    // The old file has to be truncated: otherwise the bytes cut off in cut_short would still be at
    // its end.
    ASSERT_TRUE(platform::WriteFileBytes(archive, bytes, platform::WriteMode::Truncate));
    const ZipReadBack read = ReadBackZip(archive);
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.problem.find(damage.problem), std::wstring::npos)
        << std::string(read.problem.begin(), read.problem.end());
  }
}

TEST(ZipReadBackTest, MissingArchiveIsAProblemNotACrash) {
  TempDir dir;
  const ZipReadBack read = ReadBackZip(dir.file(L"none.zip"));
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.problem, L"the archive cannot be opened");
}

}  // namespace
}  // namespace quillon

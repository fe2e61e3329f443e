// What the reader refuses: another format, encrypted pages, damaged and
// truncated files, a type it does not read in a needed column. Each gives
// its own result (Unsupported, never a crash or a wrong value; the host
// tests run under AddressSanitizer), and only Unsupported sends the open on
// to the system's engine.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "collectors/db_module.h"
#include "jet/jet_database.h"
#include "jet/schedule_query.h"
#include "tests/support/jet_fixtures.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
constexpr std::size_t kPage = 4096;

std::uint16_t U16At(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}
std::uint32_t U32At(const std::string& bytes, std::size_t at) {
  return U16At(bytes, at) | (static_cast<std::uint32_t>(U16At(bytes, at + 2)) << 16);
}
void Put16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

// The pages of two-schedules.mdb that hold the Schedule table.
struct SchedulePages {
  std::size_t definition = 0;  // byte offset of its definition page
  std::size_t data = 0;        // byte offset of its (one) data page
};

SchedulePages FindSchedulePages(const std::string& bytes) {
  SchedulePages pages;
  const std::string name = std::string("S\0e\0t\0N\0a\0m\0e\0I\0D\0", 18);
  for (std::size_t at = kPage; at + kPage <= bytes.size(); at += kPage) {
    if (bytes[at] == 0x02 && bytes.substr(at, kPage).find(name) != std::string::npos) {
      pages.definition = at;
    }
  }
  for (std::size_t at = kPage; at + kPage <= bytes.size(); at += kPage) {
    if (bytes[at] == 0x01 && U32At(bytes, at + 4) == pages.definition / kPage) pages.data = at;
  }
  EXPECT_NE(pages.definition, 0u);
  EXPECT_NE(pages.data, 0u);
  return pages;
}

// The byte offset of a column's block in Schedule's definition.
std::size_t ColumnBlock(const std::string& bytes, const SchedulePages& pages, int index) {
  const std::uint32_t real_indexes = U32At(bytes, pages.definition + 51);
  return pages.definition + 63 + real_indexes * 12 + static_cast<std::size_t>(index) * 25;
}

jet::OpenResult OpenAndQuery(const std::wstring& path, const std::wstring& password = L"zax") {
  auto opened = jet::Database::Open(path, password);
  if (opened.result != jet::OpenResult::Ok) return opened.result;
  const jet::ScheduleQuery query = jet::RunScheduleQuery(*opened.database);
  return query.result == jet::ScheduleQuery::Result::Unsupported ? jet::OpenResult::Unsupported
                                                                 : jet::OpenResult::Ok;
}

struct DamageCase {
  const char* name;
  void (*damage)(std::string& bytes, const SchedulePages& pages);
  jet::OpenResult expected;
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class JetRefusalTest : public testing::TestWithParam<DamageCase> {};

TEST_P(JetRefusalTest, GivesItsOwnResult) {
  std::string bytes = test::BackupDbBytes(L"two-schedules.mdb");
  ASSERT_EQ(bytes.size(), 143360u);
  const SchedulePages pages = FindSchedulePages(bytes);
  GetParam().damage(bytes, pages);
  test::TempDir dir;
  EXPECT_EQ(OpenAndQuery(dir.write(L"backup.mdb", bytes)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JetRefusalTest,
    testing::Values(
        DamageCase{"Untouched", [](std::string&, const SchedulePages&) {}, jet::OpenResult::Ok},
        DamageCase{"Jet3Version", [](std::string& b, const SchedulePages&) { b[0x14] = 0; },
                   jet::OpenResult::Unsupported},
        DamageCase{"Access2007Version", [](std::string& b, const SchedulePages&) { b[0x14] = 2; },
                   jet::OpenResult::Unsupported},
        DamageCase{"OtherSignature", [](std::string& b, const SchedulePages&) { b[4] = 'X'; },
                   jet::OpenResult::Unsupported},
        // The database key lies under the header's RC4 mask: flipping stored
        // bits flips the key's.
        DamageCase{"EncryptedPages", [](std::string& b, const SchedulePages&) { b[0x3E] ^= 0x5A; },
                   jet::OpenResult::Unsupported},
        DamageCase{"TruncatedInsideTheHeader",
                   [](std::string& b, const SchedulePages&) { b.resize(100); },
                   jet::OpenResult::Unsupported},
        DamageCase{"Empty", [](std::string& b, const SchedulePages&) { b.clear(); },
                   jet::OpenResult::Unsupported},
        DamageCase{"TruncatedBeforeTheData",
                   [](std::string& b, const SchedulePages& p) { b.resize(p.data + 2000); },
                   jet::OpenResult::Unsupported},
        DamageCase{"RowCountBeyondThePage",
                   [](std::string& b, const SchedulePages& p) { Put16(b, p.data + 12, 0x7FFF); },
                   jet::OpenResult::Unsupported},
        DamageCase{"MoreRowsThanARowPointerNames",
                   [](std::string& b, const SchedulePages& p) {
                     // Row 256 of a page would be named by a pointer into
                     // the next page: 257 rows, the last a copy of row 0.
                     const auto at = [&](std::size_t i) { return p.data + 14 + i * 2; };
                     const auto count =
                         static_cast<std::size_t>(static_cast<unsigned char>(b[p.data + 12]) |
                                                  static_cast<unsigned char>(b[p.data + 13]) << 8);
                     const std::string row0 = b.substr(at(0), 2);
                     for (std::size_t i = count; i < 256; ++i) Put16(b, at(i), 0x8FFF);
                     b.replace(at(256), 2, row0);
                     Put16(b, p.data + 12, 257);
                   },
                   jet::OpenResult::Unsupported},
        DamageCase{"RowInsideThePageHeader",
                   [](std::string& b, const SchedulePages& p) { Put16(b, p.data + 14, 5); },
                   jet::OpenResult::Unsupported},
        DamageCase{"RowOfOneByte",
                   [](std::string& b, const SchedulePages& p) { Put16(b, p.data + 14, 0x0FFF); },
                   jet::OpenResult::Unsupported},
        DamageCase{"VariableCountBeyondTheRow",
                   [](std::string& b, const SchedulePages& p) {
                     // Row 0 ends at the page's end: null mask (33 columns,
                     // 5 bytes), then the variable count before it.
                     Put16(b, p.data + kPage - 5 - 2, 0xFFFF);
                   },
                   jet::OpenResult::Unsupported},
        DamageCase{"UsageMapPastTheEnd",
                   [](std::string& b, const SchedulePages& p) {
                     Put16(b, p.definition + 55, 0xFF00);
                     Put16(b, p.definition + 57, 0xFFFF);
                   },
                   jet::OpenResult::Unsupported},
        DamageCase{
            "ColumnCountBeyondTheDefinition",
            [](std::string& b, const SchedulePages& p) { Put16(b, p.definition + 45, 0xFFFF); },
            jet::OpenResult::Unsupported},
        DamageCase{"DefinitionChainLoops",
                   [](std::string& b, const SchedulePages& p) {
                     Put16(b, p.definition + 4, static_cast<std::uint16_t>(p.definition / kPage));
                   },
                   jet::OpenResult::Unsupported},
        DamageCase{"MemoInANeededColumn",
                   [](std::string& b, const SchedulePages& p) {
                     // Every column of Schedule is needed but the password.
                     for (int i = 0; i < 33; ++i) {
                       const std::size_t block = ColumnBlock(b, p, i);
                       if (b[block] == 0x0A) {  // the first Text column
                         b[block] = 0x0C;
                         return;
                       }
                     }
                   },
                   jet::OpenResult::Unsupported},
        DamageCase{"WrongPasswordBeforeAnythingElse",
                   [](std::string& b, const SchedulePages& p) {
                     Put16(b, p.definition + 45, 0xFFFF);
                     b[0x42] ^= 0x01;  // another stored password
                   },
                   jet::OpenResult::WrongPassword}),
    [](const testing::TestParamInfo<DamageCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(JetRefusalTest, MissingFileCannotBeOpened) {
  test::TempDir dir;
  EXPECT_EQ(OpenAndQuery(dir.file(L"backup.mdb")), jet::OpenResult::CannotOpen);
}

TEST(JetRefusalTest, ThePasswordKeptInTheHeaderPage) {
  struct Case {
    const wchar_t* file;
    const wchar_t* password;
    jet::OpenResult result;
  } cases[] = {
      {L"two-schedules.mdb", L"zax", jet::OpenResult::Ok},
      {L"two-schedules.mdb", L"za", jet::OpenResult::WrongPassword},
      {L"two-schedules.mdb", L"zaxx", jet::OpenResult::WrongPassword},
      {L"two-schedules.mdb", L"ZAX", jet::OpenResult::WrongPassword},
      {L"wrong-password.mdb", L"other", jet::OpenResult::Ok},
      {L"wrong-password.mdb", L"zax", jet::OpenResult::WrongPassword},
      {L"no-password.mdb", L"", jet::OpenResult::Ok},
      {L"no-password.mdb", L"anything", jet::OpenResult::Ok},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jet::Database::Open(test::BackupDbFixture(c.file), c.password).result, c.result)
        << testing::PrintToString(std::wstring(c.file)) << " with "
        << testing::PrintToString(std::wstring(c.password));
  }
}

// Every 16-bit word that Schedule's definition and rows are made of
// inverted, one at a time: the reader answers (the rows, a failed query or a
// refusal) and never reads out of bounds.
TEST(JetRefusalTest, NoDamagedWordOfTheScheduleTableCrashesTheReader) {
  std::string bytes = test::BackupDbBytes(L"two-schedules.mdb");
  const SchedulePages pages = FindSchedulePages(bytes);
  // The definition's used part ends where its free space starts (the page
  // keeps free space minus 8 at offset 2); the rows start at the lowest row
  // offset.
  const std::size_t definition_end = kPage - 8 - U16At(bytes, pages.definition + 2);
  const std::size_t row_count = U16At(bytes, pages.data + 12);
  std::size_t rows_start = kPage;
  for (std::size_t i = 0; i < row_count; ++i) {
    rows_start = std::min<std::size_t>(rows_start, U16At(bytes, pages.data + 14 + 2 * i) & 0x1FFF);
  }
  std::vector<std::pair<std::size_t, std::size_t>> ranges = {
      {pages.definition, pages.definition + definition_end},
      {pages.data, pages.data + 14 + 2 * row_count},
      {pages.data + rows_start, pages.data + kPage}};

  test::TempDir dir;
  const std::wstring path = dir.write(L"backup.mdb", bytes);
  std::fstream file(dir.native() / "backup.mdb", std::ios::in | std::ios::out | std::ios::binary);
  int refused = 0;
  for (const auto& [from, to] : ranges) {
    for (std::size_t at = from; at + 1 < to; at += 2) {
      const char original[2] = {bytes[at], bytes[at + 1]};
      const char inverted[2] = {static_cast<char>(~original[0]), static_cast<char>(~original[1])};
      file.seekp(static_cast<std::streamoff>(at));
      file.write(inverted, 2);
      file.flush();
      const jet::OpenResult result = OpenAndQuery(path);
      EXPECT_TRUE(result == jet::OpenResult::Ok || result == jet::OpenResult::Unsupported)
          << "at byte " << at;
      if (result == jet::OpenResult::Unsupported) ++refused;
      file.seekp(static_cast<std::streamoff>(at));
      file.write(original, 2);
    }
  }
  EXPECT_GT(refused, 0);
}

// The address space this process's data may take: what it has now (under
// AddressSanitizer mostly shadow, reserved once) and room to spare.
void LimitDataGrowth(std::uint64_t room) {
  std::ifstream status("/proc/self/status");
  std::string line;
  std::uint64_t kib = 0;
  while (std::getline(status, line)) {
    if (line.rfind("VmData:", 0) == 0) std::istringstream(line.substr(7)) >> kib;
  }
  const rlimit limit{kib * 1024 + room, RLIM_INFINITY};
  if (kib == 0 || setrlimit(RLIMIT_DATA, &limit) != 0) std::_Exit(2);
}

// A usage map that names one map page, full of marks, a thousand times: each
// entry stands for 32,736 more pages. The file holds 37; the reader refuses
// the map at its first mark past them, in a child whose data may grow by
// 64 MB at most (listing every mark first took about 265 MB).
TEST(JetRefusalTest, UsageMapNamingOneMapPageAThousandTimesIsRefusedInLittleMemory) {
  std::string bytes = test::BackupDbBytes(L"two-schedules.mdb");
  const SchedulePages pages = FindSchedulePages(bytes);
  const auto map_row_page = static_cast<std::uint32_t>(bytes.size() / kPage);
  const std::uint32_t map_page = map_row_page + 1;
  // A data page of the table whose one row is the map: a paged map (type 1)
  // and a thousand entries.
  std::string row(1, '\x01');
  for (int i = 0; i < 1000; ++i) {
    for (int shift = 0; shift < 32; shift += 8) row += static_cast<char>(map_page >> shift);
  }
  std::string data(kPage, '\0');
  data[0] = 0x01;
  data.replace(4, 4, bytes.substr(pages.data + 4, 4));  // owned by Schedule
  Put16(data, 12, 1);
  Put16(data, 14, static_cast<std::uint16_t>(kPage - row.size()));
  data.replace(kPage - row.size(), row.size(), row);
  std::string marks(kPage, '\xFF');
  marks.replace(0, 4, std::string("\x05\x01\0\0", 4));
  bytes += data + marks;
  Put16(bytes, pages.definition + 55, static_cast<std::uint16_t>(map_row_page << 8));
  Put16(bytes, pages.definition + 57, static_cast<std::uint16_t>(map_row_page >> 8));
  test::TempDir dir;
  const std::wstring path = dir.write(L"backup.mdb", bytes);

  EXPECT_EXIT(
      {
        LimitDataGrowth(64u << 20);
        std::_Exit(OpenAndQuery(path) == jet::OpenResult::Unsupported ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The system's engine is asked only when the reader refuses the file as
// unknown: never for a wrong password or a missing file.
TEST(JetRefusalTest, OnlyAnUnknownFileGoesToTheEngine) {
  test::TempDir dir;
  std::string jet3 = test::BackupDbBytes(L"two-schedules.mdb");
  jet3[0x14] = 0;
  const std::wstring unknown = dir.write(L"jet3.mdb", jet3);
  struct Case {
    const char* name;
    std::wstring path;
    bool engine_tried;
    jet::OpenResult reader;
  } cases[] = {
      {"unknown", unknown, true, jet::OpenResult::Unsupported},
      {"wrong password", test::BackupDbFixture(L"wrong-password.mdb"), false,
       jet::OpenResult::WrongPassword},
      {"missing", dir.file(L"absent.mdb"), false, jet::OpenResult::CannotOpen},
      {"readable", test::BackupDbFixture(L"two-schedules.mdb"), false, jet::OpenResult::Ok},
  };
  for (const Case& c : cases) {
    std::vector<std::wstring> asked;
    DBModule db([&](const std::wstring& path, const std::wstring& password) {
      asked.push_back(path + L"|" + password);
      return std::unique_ptr<jet::EngineDatabase>();
    });
    EXPECT_EQ(db.OpenBackupDB(L"zax", c.path), c.reader == jet::OpenResult::Ok) << c.name;
    EXPECT_EQ(db.LastOpen().reader, c.reader) << c.name;
    EXPECT_EQ(db.LastOpen().engine_tried, c.engine_tried) << c.name;
    EXPECT_EQ(asked.size(), c.engine_tried ? 1u : 0u) << c.name;
    if (c.engine_tried && !asked.empty()) {
      EXPECT_EQ(asked[0], c.path + L"|zax");
    }
  }
}

}  // namespace
}  // namespace quillon

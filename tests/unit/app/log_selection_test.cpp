/*
 * Checks which log files SelectLogs picks from a folder for a given day. The fixture fills a
 * temporary folder from one table of names. Expected combines that table with the platform's own
 * listing, and Stored gathers the paths that were kept, so the tests follow the listing order
 * without assuming what it is. The last tests cover folders with nothing to pick and the two date
 * forms the names carry.
 */
#include "app/log_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {
namespace fs = std::filesystem;
using test::TempDir;

// 1 March 2024: yesterday is the leap day, and the day before the 28th.
constexpr DateTime kToday{2024, 3, 1, 9, 30, 0};

// Bit values, so that Expected can pick out one list's names with a bitwise and.
enum Lists { None = 0, Dated = 1, Sess = 2, Vss = 4 };

struct NameCase {
  const wchar_t* name;
  int lists;
};

// With kToday the accepted days are 1 March, 29 February and 28 February 2024. The date may stand
// anywhere after SESS, and the prefixes are matched by letter case, although the .log ending is
// not.
const NameCase kNames[] = {
    {L"20240301_backup.log", Dated}, {L"20240229.log", Dated},
    {L"20240228x.log", Dated},       {L"20240227.log", None},  // three days ago
    {L"x20240301.log", None},  // contains the date, does not begin with it
    {L"SESS20240301a.log", Sess},    {L"SESS-0229-20240229.log", Sess},
    {L"SESS20240301c.log", Sess},    {L"SESS20240301d.log", Sess},  // a fourth SESS match
    {L"sess20240301.log", None},     {L"SESS01032024.log", None},   // ddmmyyyy is for VSS
    {L"SESS20240227.log", None},     {L"VSS01032024.log", Vss},
    {L"VSS_28022024.log", Vss},      {L"VSS20240301.log", None},  // yyyymmdd is for the others
    {L"Vss01032024.log", None},      {L"VSS27022024.log", None},
    {L"20240301.txt", None},         {L"SessionLog.txt", None},
};

// The first three paths in the listing order that belong to the list.
std::vector<std::wstring> Expected(const std::wstring& folder, int list) {
  // Looking up a name that is not in the table yields 0, so an unplanned file counts as belonging
  // to no list.
  std::map<std::wstring, int> lists;
  for (const auto& c : kNames) lists[c.name] = c.lists;
  lists[L"20240301.LOG"] = Dated;
  std::vector<std::wstring> paths;
  for (const auto& name : platform::ListFiles(folder, L"*.log")) {
    if ((lists[name] & list) != 0) paths.push_back(folder + name);
  }
  return paths;
}

// Drops empty slots, so a gap between two paths would not show here; the VSS check looks at its
// third slot directly for that reason.
std::vector<std::wstring> Stored(const LogList& list) {
  std::vector<std::wstring> paths;
  for (const auto& slot : list.slots) {
    if (!slot.empty()) paths.push_back(slot);
  }
  return paths;
}

class LogSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& c : kNames) dir_.write(c.name, "log");
    dir_.write(L"20240301.LOG", "the wildcard ignores letter case");
    // Neither hidden files nor folders are listed.
    dir_.write(L".20240301.log", "hidden");
    // The name would be a fifth SESS match if folders were listed.
    fs::create_directories(dir_.native() / "SESS20240301dir.log");
  }
  TempDir dir_;
};

// The count goes on past the three slots: four matching files give a count of 4 with three paths
// stored.
TEST_F(LogSelectionTest, EachListKeepsTheFirstThreeMatchesOfItsOwnKind) {
  const LogSelection selection = SelectLogs(dir_.folder(), kToday);
  const std::wstring folder = dir_.folder();

  const auto dated = Expected(folder, Dated);
  // Must stop the test on a mismatch: begin() + 3 below is valid only with at least three
  // elements.
  ASSERT_EQ(dated.size(), 4u);
  EXPECT_EQ(selection.DatedLogs.count, 4u);
  EXPECT_EQ(Stored(selection.DatedLogs), std::vector(dated.begin(), dated.begin() + 3));

  const auto sess = Expected(folder, Sess);
  ASSERT_EQ(sess.size(), 4u);
  EXPECT_EQ(selection.SessLogs.count, 4u);
  EXPECT_EQ(Stored(selection.SessLogs), std::vector(sess.begin(), sess.begin() + 3));
  // The fourth in listing order is left out.
  EXPECT_EQ(std::count(selection.SessLogs.slots.begin(), selection.SessLogs.slots.end(), sess[3]),
            0);

  EXPECT_EQ(selection.VssLogs.count, 2u);
  EXPECT_EQ(Stored(selection.VssLogs), Expected(folder, Vss));
  EXPECT_EQ(selection.VssLogs.slots[2], L"");
}

TEST_F(LogSelectionTest, FolderWithOrWithoutTrailingBackslashGivesTheSamePaths) {
  std::wstring bare = dir_.folder();
  bare.pop_back();
  const LogSelection with = SelectLogs(dir_.folder(), kToday);
  const LogSelection without = SelectLogs(bare, kToday);
  EXPECT_EQ(with.DatedLogs.slots, without.DatedLogs.slots);
  EXPECT_EQ(with.SessLogs.slots, without.SessLogs.slots);
  EXPECT_EQ(with.VssLogs.slots, without.VssLogs.slots);
  // The expected prefix ends in a backslash, so this also shows that the separator was added to
  // the bare folder.
  EXPECT_EQ(without.VssLogs.slots[0].rfind(dir_.folder(), 0), 0u);
}

// The name holds both 20240301 and 20240229, so one file takes two slots and counts twice.
TEST(LogSelection, FileCarryingTwoRecentDatesIsStoredForEach) {
  TempDir dir;
  const std::wstring path = dir.write(L"SESS20240301_from_20240229.log", "log");
  const LogSelection selection = SelectLogs(dir.folder(), kToday);
  EXPECT_EQ(selection.SessLogs.count, 2u);
  EXPECT_EQ(selection.SessLogs.slots[0], path);
  EXPECT_EQ(selection.SessLogs.slots[1], path);
}

TEST(LogSelection, MissingOrEmptyFolderSelectsNothing) {
  TempDir dir;
  for (const std::wstring& folder : {dir.folder(), dir.file(L"no such folder")}) {
    const LogSelection selection = SelectLogs(folder, kToday);
    EXPECT_EQ(selection.DatedLogs.count + selection.SessLogs.count + selection.VssLogs.count, 0u);
  }
}

// 2023 has no leap day, so two days before 1 March is 27 February, where the same step in 2024
// gives the 28th.
TEST(LogSelection, DateFormsAcrossMonthAndYearEnds) {
  struct Case {
    DateTime today;
    int back;
    const wchar_t* ymd;
    const wchar_t* dmy;
  };
  const Case cases[] = {
      {{2024, 1, 31}, 0, L"20240131", L"31012024"},
      {{2024, 1, 1}, 1, L"20231231", L"31122023"},
      {{2023, 3, 1}, 2, L"20230227", L"27022023"},
  };
  for (const auto& c : cases) {
    const DateTime day = AddDays(c.today, -c.back);
    EXPECT_EQ(DateYmd(day), c.ymd);
    EXPECT_EQ(DateDmy(day), c.dmy);
  }
}

}  // namespace
}  // namespace quillon

/*
 * Runs real shell commands and checks that ShellWait returns only after they end, with true for a
 * command that ran and false for a program that cannot be found. Exit codes and failed
 * redirections do not turn the result false.
 */
#include "collectors/shell_wait.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

TEST(ShellWaitTest, EndedCommandsGiveTrueWhateverTheirExitCode) {
  EXPECT_TRUE(ShellWait(L"true"));
  EXPECT_TRUE(ShellWait(L"exit 3"));
  EXPECT_TRUE(ShellWait(L"echo x > /nonexistent-folder/out.txt"));
}

TEST(ShellWaitTest, MissingProgramGivesFalse) {
  EXPECT_FALSE(ShellWait(L"quillon-no-such-program --version"));
}

TEST(ShellWaitTest, WaitsForTheEndAndAppendsOnEveryRun) {
  test::TempDir dir;
  const std::string out = (dir.native() / "SysInfo.txt").string();
  // The delay comes before the output, so a call that returned early would find no line in the
  // file yet.
  const std::wstring line =
      L"sleep 0.2; echo run >>\"" + std::wstring(out.begin(), out.end()) + L"\"";
  EXPECT_TRUE(ShellWait(line));
  EXPECT_EQ(test::ReadAll(out), "run\n");
  EXPECT_TRUE(ShellWait(line));
  EXPECT_EQ(test::ReadAll(out), "run\nrun\n");
}

TEST(ShellWaitTest, OutputAndErrorsAreAppendedToTheGivenFile) {
  test::TempDir dir;
  dir.write(L"SysInfo.txt", "earlier run\n");
  EXPECT_TRUE(ShellWait(L"echo out; echo err >&2", dir.file(L"SysInfo.txt")));
  EXPECT_EQ(test::ReadAll(dir.native() / "SysInfo.txt"), "earlier run\nout\nerr\n");
}

TEST(ShellWaitTest, CommandThatCannotStartLeavesNoNewOutputFile) {
  test::TempDir dir;
  EXPECT_FALSE(ShellWait(L"quillon-no-such-program", dir.file(L"SysInfo.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.native() / "SysInfo.txt"));
  // A failed start must not remove an output file that was already there.
  dir.write(L"Old.txt", "kept\n");
  EXPECT_FALSE(ShellWait(L"quillon-no-such-program", dir.file(L"Old.txt")));
  EXPECT_TRUE(std::filesystem::exists(dir.native() / "Old.txt"));
}

}  // namespace
}  // namespace quillon

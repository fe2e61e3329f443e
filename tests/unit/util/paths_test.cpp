/*
 * Checks path helpers for which only the backslash separates: text ending in a forward slash still
 * gets a backslash, and a path ending in a backslash has an empty file name.
 */
#include "util/paths.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(PathsTest, AddBackslashAddsOnlyWhenMissing) {
  EXPECT_EQ(AddBackslash(L"C:\\Logs"), L"C:\\Logs\\");
  EXPECT_EQ(AddBackslash(L"C:\\Logs\\"), L"C:\\Logs\\");
  // Empty text is no exception and becomes a lone backslash.
  EXPECT_EQ(AddBackslash(L""), L"\\");
  EXPECT_EQ(AddBackslash(L"C:\\Logs/"), L"C:\\Logs/\\");
}

TEST(PathsTest, FileNameFromPathTakesTextAfterLastBackslash) {
  EXPECT_EQ(FileNameFromPath(L"C:\\Program Files\\Q\\SupportPack.zip"), L"SupportPack.zip");
  EXPECT_EQ(FileNameFromPath(L"SupportPack.zip"), L"SupportPack.zip");
  EXPECT_EQ(FileNameFromPath(L"C:\\folder\\"), L"");
  EXPECT_EQ(FileNameFromPath(L""), L"");
}

TEST(PathsTest, AppFolderEndsWithBackslash) {
  ASSERT_FALSE(AppFolder().empty());
  EXPECT_EQ(AppFolder().back(), L'\\');
}

}  // namespace
}  // namespace quillon

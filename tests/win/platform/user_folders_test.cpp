// The user's folders through the known-folder API: each one there, and
// LocalAppData the folder the system names %LOCALAPPDATA%, where the offer
// after a failed send can always put its copy.
#include "platform/user_folders.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/files.h"

namespace quillon {
namespace {

using platform::UserFolder;

std::wstring Environment(const wchar_t* name) {
  wchar_t value[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

TEST(WinUserFoldersTest, EachFolderIsThereWithoutATrailingBackslash) {
  for (const UserFolder folder :
       {UserFolder::Documents, UserFolder::Desktop, UserFolder::LocalAppData}) {
    const auto path = platform::UserFolderPath(folder);
    ASSERT_TRUE(path.has_value()) << static_cast<int>(folder);
    EXPECT_NE(path->back(), L'\\');
    const DWORD attributes = GetFileAttributesW(path->c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
}

TEST(WinUserFoldersTest, LocalAppDataIsTheUsersWritableLocalAppData) {
  const auto path = platform::UserFolderPath(UserFolder::LocalAppData);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, Environment(L"LOCALAPPDATA"));
  EXPECT_NE(*path, *platform::UserFolderPath(UserFolder::Documents));
  const std::wstring probe = *path + L"\\quillon-user-folders-test.tmp";
  ASSERT_TRUE(platform::WriteFileBytes(probe, "x", platform::WriteMode::Truncate));
  EXPECT_TRUE(platform::FileExists(probe));
  EXPECT_TRUE(DeleteFileW(probe.c_str()));
}

}  // namespace
}  // namespace quillon

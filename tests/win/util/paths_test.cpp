#include "util/paths.h"

#include <gtest/gtest.h>

#include "platform/files.h"

namespace quillon {
namespace {

// The executable's folder through GetModuleFileNameW; the portable rules of
// AddBackslash and FileNameFromPath are tested on the host.
TEST(WindowsPathsTest, AppFolderIsTheExecutablesFolderWithBackslash) {
  ASSERT_FALSE(AppFolder().empty());
  EXPECT_EQ(AppFolder().back(), L'\\');
  EXPECT_EQ(AppFolder(), AddBackslash(platform::ExecutableFolder()));
  EXPECT_TRUE(platform::FileExists(AppFolder() + L"win_tests.exe"));
}

}  // namespace
}  // namespace quillon

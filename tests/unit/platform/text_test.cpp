#include "platform/text.h"

#include <gtest/gtest.h>

namespace quillon::platform {
namespace {

TEST(TextTest, HostCodePageIsWindows1252) {
  EXPECT_EQ(ToAnsi(L"abc"), "abc");
  EXPECT_EQ(ToAnsi(L"\u00e9\u00a3\u20ac\u2122"), "\xE9\xA3\x80\x99");
  // Characters outside the code page become '?'.
  EXPECT_EQ(ToAnsi(L"\u0100\u4e2d"), "??");
  EXPECT_EQ(FromAnsi("\xE9\xA3\x80\x99"), L"\u00e9\u00a3\u20ac\u2122");
  // The five bytes the code page leaves undefined map to the C1 controls.
  EXPECT_EQ(FromAnsi("\x81\x8D"), L"\u0081\u008d");
  EXPECT_EQ(ToAnsi(FromAnsi("\x81\x8D\x8F\x90\x9D")), "\x81\x8D\x8F\x90\x9D");
  EXPECT_EQ(ToAnsi(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace quillon::platform

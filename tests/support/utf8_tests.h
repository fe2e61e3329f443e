/*
 * Checks ToUtf8 and FromUtf8 against wide and byte strings written out by hand. Valid text must
 * convert exactly in both directions, while broken input must give U+FFFD and keep its intact
 * neighbours.
 */
#pragma once
// The UTF-8 codec's cases, compiled into the host's tests (wide text is
// UTF-32 there) and the Windows tests (UTF-16, where surrogate pairs join).
#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.h"

namespace quillon::platform {
namespace {

struct Utf8Case {
  const char* label;
  std::wstring wide;
  std::string utf8;
};

TEST(Utf8Test, EncodesAndDecodesBackWholeCharacters) {
  const Utf8Case cases[] = {
      {"ascii", L"SessionLog.txt", "SessionLog.txt"},
      {"two_bytes", L"R\u00e9sum\u00e9.log", "R\xc3\xa9sum\xc3\xa9.log"},
      {"three_bytes", L"\u20ac \u65e5\u672c", "\xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac"},
      {"four_bytes", L"x\U0001F600y", "x\xf0\x9f\x98\x80y"},
      {"empty", L"", ""},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ToUtf8(c.wide), c.utf8);
    EXPECT_EQ(FromUtf8(c.utf8), c.wide);
  }
}

TEST(Utf8Test, LoneSurrogatesBecomeReplacementCharacters) {
  const std::wstring lone_high{L'a', static_cast<wchar_t>(0xD83D), L'b'};
  const std::wstring lone_low{static_cast<wchar_t>(0xDE00)};
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xbd
  // escape.
  EXPECT_EQ(ToUtf8(lone_high),
            "a\xef\xbf\xbd"
            "b");
  EXPECT_EQ(ToUtf8(lone_low), "\xef\xbf\xbd");
}

// Decoding only, since U+FFFD does not encode back to the bytes it replaced. The number of
// replacements matters: C0 AF gives two, E2 82 before z gives one, and the encoded surrogate ED A0
// 80 gives one for all three bytes.
TEST(Utf8Test, MalformedBytesBecomeReplacementCharactersAndDecodingGoesOn) {
  const Utf8Case cases[] = {
      {"stray_continuation", L"a\uFFFDb",
       "a\x80"
       "b"},
      {"cut_off_at_the_end", L"a\uFFFD", "a\xc3"},
      {"cut_off_by_ascii", L"\uFFFDz", "\xe2\x82z"},
      {"overlong_slash", L"\uFFFD\uFFFD", "\xc0\xaf"},
      {"encoded_surrogate", L"\uFFFD", "\xed\xa0\x80"},
      {"beyond_unicode", L"\uFFFD\uFFFD\uFFFD\uFFFD", "\xf8\x88\x80\x80"},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FromUtf8(c.utf8), c.wide);
  }
}

}  // namespace
}  // namespace quillon::platform

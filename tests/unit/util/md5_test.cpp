/*
 * Checks the digest of a wide string, which is hashed as one ANSI byte per character and returned
 * as 32 uppercase hex digits. Fixed vectors come first; after that the md5sum program acts as an
 * independent judge, so it must be installed where the tests run.
 */
#include "util/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace quillon {
namespace {

TEST(Md5Test, Rfc1321TestSuite) {
  const std::pair<const wchar_t*, const char*> cases[] = {
      {L"", "D41D8CD98F00B204E9800998ECF8427E"},
      {L"a", "0CC175B9C0F1B6A831C399E269772661"},
      {L"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {L"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {L"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {L"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  // One object serves all the texts, so state left over from one digest would spoil the next.
  clsMD5 md5;
  for (const auto& [text, digest] : cases) EXPECT_EQ(md5.DigestStrToHexStr(text), digest);
}

// Reference digests from coreutils' md5sum, for the padding boundaries.
std::string ReferenceDigest(const std::string& bytes) {
  // One file per test: ctest runs tests of this program side by side.
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string path = ::testing::TempDir() + "md5-" + test->name() + ".bin";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  std::FILE* pipe = ::popen(("md5sum " + path).c_str(), "r");
  char hex[33] = {};
  const std::size_t got = std::fread(hex, 1, 32, pipe);
  ::pclose(pipe);
  // Only the 32 digits are kept; the file name that md5sum prints after them stays unread.
  std::string result(hex, got);
  // md5sum prints lowercase digits and the class uppercase. The cast to unsigned char keeps
  // toupper within its defined range.
  for (char& ch : result) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return result;
}

TEST(Md5Test, PaddingBoundariesAndRandomTextsMatchMd5sum) {
  std::mt19937 random(7);
  clsMD5 md5;
  // Padding needs at least 9 bytes, a marker and an 8-byte length. 55 + 9 fills one 64-byte block
  // exactly, while 56 spills into a second; 119 and 120 repeat this one block later.
  for (std::size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
    SCOPED_TRACE(length);
    std::wstring text;
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) {
      // The range is 0x20 to 0x7E, printable ASCII, where the wide character and its byte have the
      // same value.
      const auto ch = static_cast<char>(0x20 + random() % 0x5F);
      text += static_cast<wchar_t>(ch);
      bytes += ch;
    }
    EXPECT_EQ(md5.DigestStrToHexStr(text), ReferenceDigest(bytes));
  }
}

TEST(Md5Test, SameObjectTwiceGivesSameDigest) {
  clsMD5 md5;
  const std::string first = md5.DigestStrToHexStr(L"Boundary Line is here Wednesday, Dec 16 2026");
  EXPECT_EQ(md5.DigestStrToHexStr(L"Boundary Line is here Wednesday, Dec 16 2026"), first);
  EXPECT_EQ(first.size(), 32u);
}

TEST(Md5Test, CharactersAboveAsciiContributeTheirAnsiByte) {
  clsMD5 md5;
  // "é" is 0xE9 in Windows-1252; "€" is 0x80.
  EXPECT_EQ(md5.DigestStrToHexStr(L"caf\u00e9 \u20ac"), ReferenceDigest("caf\xE9 \x80"));
}

}  // namespace
}  // namespace quillon

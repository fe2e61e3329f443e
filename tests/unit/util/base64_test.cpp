/*
 * Checks the encoder that turns a file into MIME-style lines of Base64, together with the plain
 * string encoder and decoder. Input bytes go through a file in a temporary folder, so reading the
 * file is part of what the layout and round-trip tests cover. Known vectors pin the exact text,
 * while seeded pseudo-random bytes cover sizes whose text would be too long to write out.
 */
#include "util/base64.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

// The same count and seed give the same bytes on every run, because the output of std::mt19937 is
// fixed by the standard.
std::string Bytes(std::size_t count, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string Encode(const test::TempDir& dir, std::string_view bytes) {
  return Base64().EncodeFile(dir.write(L"input.bin", bytes));
}

struct LayoutCase {
  std::size_t bytes;
  std::size_t characters_before_break;  // characters on the first line
  bool first_line_breaks;
  std::string_view first_line_ending;  // the last characters before the break (or the end)
  std::size_t total_length;
};

TEST(Base64Test, LineLayoutFollowsMimeRules) {
  // 55 bytes make 19 groups, so 76 characters plus CR LF is 78. At 58 bytes, 57 fill the first
  // line and the last one becomes 4 characters, giving 78 + 4. A full line is followed by CR LF
  // even when it is the last; a shorter one is not.
  const LayoutCase cases[] = {
      {1, 4, false, "==", 4},     {2, 4, false, "=", 4},    {3, 4, false, "", 4},
      {55, 76, true, "==", 78},   {56, 76, true, "=", 78},  {57, 76, true, "", 78},
      {58, 76, true, "", 78 + 4}, {114, 76, true, "", 156},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE("bytes=" + std::to_string(c.bytes));
    const std::string text = Encode(dir, Bytes(c.bytes));
    ASSERT_EQ(text.size(), c.total_length);
    ASSERT_EQ(Base64::EncodedSize(c.bytes), c.total_length);
    const std::string first = text.substr(0, c.characters_before_break);
    EXPECT_EQ(first.substr(first.size() - c.first_line_ending.size()), c.first_line_ending);
    // The first '=' must sit where the expected ending starts, so padding cannot begin any
    // earlier.
    if (!c.first_line_ending.empty()) {
      EXPECT_EQ(first.find('='), first.size() - c.first_line_ending.size());
    }
    // When the text is only 4 characters long, substr starts exactly at its end and gives an empty
    // string, so the comparison is false without throwing.
    EXPECT_EQ(text.substr(c.characters_before_break, 2) == "\r\n", c.first_line_breaks);
  }
  // 58 bytes: a full line, then 4 characters ending "==" with no CR LF.
  const std::string text58 = Encode(dir, Bytes(58));
  // Comparing the tail with its own first two characters plus "==" fixes its length at four
  // without naming the pseudo-random characters.
  EXPECT_EQ(text58.substr(78), text58.substr(78, 2) + "==");
  EXPECT_EQ(text58.find("\r\n", 78), std::string::npos);
  // 114 bytes: two full lines, each followed by CR LF.
  const std::string text114 = Encode(dir, Bytes(114));
  EXPECT_EQ(text114.substr(76, 2), "\r\n");
  EXPECT_EQ(text114.substr(154, 2), "\r\n");
}

TEST(Base64Test, KnownVectorsAndSpecialBytes) {
  test::TempDir dir;
  EXPECT_EQ(Encode(dir, ""), "");
  EXPECT_EQ(Encode(dir, "f"), "Zg==");
  EXPECT_EQ(Encode(dir, "fo"), "Zm8=");
  EXPECT_EQ(Encode(dir, "foobar"), "Zm9vYmFy");
  // The explicit length is needed because the literal starts with NUL and would otherwise become
  // an empty string.
  EXPECT_EQ(Encode(dir, std::string("\x00\x0D\x1A\xFF", 4)), "AA0a/w==");
}

TEST(Base64Test, DecodingGivesBackEveryByte) {
  test::TempDir dir;
  // The last size is 16384 full lines and five bytes over.
  for (std::size_t size : {0u, 1u, 2u, 56u, 57u, 58u, 1000u, 57u * 16384u + 5u}) {
    SCOPED_TRACE(size);
    const std::string bytes = Bytes(size, static_cast<unsigned>(size));
    EXPECT_EQ(Base64Decode(Encode(dir, bytes)), bytes);
  }
}

TEST(Base64Test, MissingOrUnreadableFileGivesEmptyTextAndCreatesNothing) {
  test::TempDir dir;
  EXPECT_EQ(Base64().EncodeFile(dir.file(L"absent.bin")), "");
  EXPECT_FALSE(std::filesystem::exists(dir.native() / "absent.bin"));
  // A folder has no content to read.
  std::filesystem::create_directory(dir.native() / "folder");
  EXPECT_EQ(Base64().EncodeFile(dir.file(L"folder")), "");
}

TEST(Base64Test, PlainEncoderHasNoLineBreaks) {
  const std::string bytes = Bytes(200);
  const std::string text = Base64Encode(bytes);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  // 200 bytes are 66 whole groups and 2 bytes over, so 67 groups of 4 characters.
  EXPECT_EQ(text.size(), 268u);
  EXPECT_EQ(Base64Decode(text), bytes);
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Decode("VXNlcm5hbWU6"), "Username:");
  EXPECT_EQ(Base64Decode("UGFzc3dvcmQ6\r\n"), "Password:");
  // Characters outside the alphabet, here the space and '!', are skipped and do not stop the
  // decoding.
  EXPECT_EQ(Base64Decode("not base64!"), Base64Decode("notbase64"));
}

}  // namespace
}  // namespace quillon

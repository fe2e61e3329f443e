/*
 * Reads single registry values through GetRegString and checks the text or the fallback that comes
 * back, then tests StripNulls, which removes NUL characters from wide text. Each registry test
 * fills an in-memory registry first, so a missing value, a missing key and a denied key can be
 * told apart. The value cases form a table, with the key itself present in each of them.
 */
#include <gtest/gtest.h>

#include <string>

#include "collectors/registry_module.h"
#include "tests/support/memory_registry.h"
#include "tests/support/reg_file.h"
#include "tests/support/registry_test_support.h"

namespace quillon {
namespace {

using platform::kRegDword;
using platform::kRegSz;

constexpr char kSettings[] = "Software\\Corvane\\Vaultline\\Settings";

struct ValueCase {
  const char* label;
  std::uint32_t type;
  std::string data;  // nullopt-like: "<absent>" means the value is not there
  const wchar_t* default_text;
  std::wstring expected;
};

class GetRegStringTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(GetRegStringTest, ReadsValueOrDefault) {
  const ValueCase& c = GetParam();
  platform::MemoryRegistry registry;
  // The key is created even when the value is left out, so the "<absent>" cases test a missing
  // value and not a missing key.
  registry.CreateKey(kSettings);
  if (c.data != "<absent>") registry.SetValue(kSettings, "Serial", c.type, c.data);
  EXPECT_EQ(
      GetRegString(registry, L"Software\\Corvane\\Vaultline\\Settings", L"Serial", c.default_text),
      c.expected);
  EXPECT_EQ(registry.OpenHandleCount(), 0u);
}

// One NUL byte is an empty string and is returned as such, while zero bytes give the default. The
// last byte is dropped before NULs are removed, so "ABC" becomes "AB". The embedded-NUL literal is
// written in pieces because \0 followed by 34 would be read as one octal escape.
INSTANTIATE_TEST_SUITE_P(
    Values, GetRegStringTest,
    ::testing::Values(
        ValueCase{"Missing", kRegSz, "<absent>", L"00000000", L"00000000"},
        ValueCase{"MissingEmptyDefault", kRegSz, "<absent>", L"", L""},
        ValueCase{"Ordinary", kRegSz, std::string("00012345\0", 9), L"00000000", L"00012345"},
        ValueCase{"EmptyStringIsNotDefault", kRegSz, std::string("\0", 1), L"00000000", L""},
        ValueCase{"NoDataAtAllIsDefault", kRegSz, "", L"00000000", L"00000000"},
        ValueCase{"EmbeddedNulsRemoved", kRegSz,
                  std::string("12\0"
                              "34\0"
                              "5\0",
                              8),
                  L"x", L"12345"},
        ValueCase{"NoTerminatorLosesLastCharacter", kRegSz, "ABC", L"x", L"AB"},
        // The type is not examined: a DWORD's bytes are read as text.
        ValueCase{"DwordBytesAsText", kRegDword, std::string("AB\0\0", 4), L"x", L"AB"},
        ValueCase{"AnsiBytesConverted", kRegSz, std::string("M\xE4rz\x80\0", 6), L"x",
                  L"M\u00E4rz\u20AC"}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

TEST(GetRegStringKeyTest, MissingOrDeniedKeyGivesDefault) {
  platform::MemoryRegistry registry;
  EXPECT_EQ(
      GetRegString(registry, L"Software\\Corvane\\Vaultline\\Settings", L"Serial", L"00000000"),
      L"00000000");
  EXPECT_EQ(GetRegString(registry, L"Software\\Corvane\\Vaultline\\Settings", L"LogFolder", L""),
            L"");
  registry.SetValue(kSettings, "Serial", kRegSz, std::string("42\0", 3));
  // The value now exists but its key cannot be opened. The result must be the default and not
  // "42".
  registry.DenyOpen(kSettings);
  EXPECT_EQ(
      GetRegString(registry, L"Software\\Corvane\\Vaultline\\Settings", L"Serial", L"00000000"),
      L"00000000");
  EXPECT_EQ(registry.OpenHandleCount(), 0u);
}

TEST(GetRegStringKeyTest, ReadsTheSharedFixture) {
  platform::MemoryRegistry registry;
  // The fixture holds a real tree, so this also covers the import and a path with spaces and
  // backslashes in the data.
  test::ImportRegFile(registry, test::RegistryFixture("corvane.reg"));
  EXPECT_EQ(
      GetRegString(registry, L"Software\\Corvane\\Vaultline\\Settings", L"Serial", L"00000000"),
      L"00012345");
  // Names are matched without regard to letter case, as Windows does.
  EXPECT_EQ(GetRegString(registry, L"software\\corvane\\vaultline\\settings", L"logfolder", L""),
            L"C:\\Program Files\\Vaultline\\Logs");
}

TEST(StripNullsTest, RemovesOnlyNuls) {
  EXPECT_EQ(StripNulls(L""), L"");
  EXPECT_EQ(StripNulls(std::wstring(5, L'\0')), L"");
  // The length is passed explicitly because the text begins with a NUL and would otherwise be
  // taken as empty.
  EXPECT_EQ(StripNulls(std::wstring(L"\0a\0\0b\0", 6)), L"ab");
  EXPECT_EQ(StripNulls(L"no nuls"), L"no nuls");
}

TEST(StripNullsTest, LongTextKeepsEveryOtherCharacterInOrder) {
  // As long as a base64 body of a few megabytes: NULs at every third place.
  std::wstring text;
  std::wstring expected;
  for (int i = 0; i < 600000; ++i) {
    // Positions 0, 3, 6 and so on are NUL, which makes 200000 of them; the other 400000 characters
    // must survive in order. The start reads NUL, B, C, NUL, E, F.
    if (i % 3 == 0) {
      text += L'\0';
    } else {
      const auto ch = static_cast<wchar_t>(L'A' + i % 26);
      text += ch;
      expected += ch;
    }
  }
  EXPECT_EQ(StripNulls(text), expected);
}

}  // namespace
}  // namespace quillon

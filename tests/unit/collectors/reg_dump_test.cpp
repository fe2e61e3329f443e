/*
 * Registry trees are built in memory, dumped, and the text compared byte for byte with what each
 * test spells out or loads from a fixture. The first tests run the whole report into a temporary
 * folder and read RegInfo.txt back; the later ones call the dump directly and look at the returned
 * string. Dialog boxes are recorded instead of shown, so a test can require that an error box
 * appeared or that none did. Several tests also count open handles at the end, because the dump
 * must close each key it opened even when a branch fails. The last group covers secret names and
 * the masking built on them.
 */
#include <gtest/gtest.h>

#include <string>

#include "collectors/reg_info.h"
#include "collectors/registry_module.h"
#include "collectors/secret_names.h"
#include "tests/support/memory_registry.h"
#include "tests/support/reg_file.h"
#include "tests/support/registry_test_support.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using platform::MessageIcon;
using platform::RootKey;

// The in-memory registry takes this narrow path, while Dump passes its own wide copy to
// DumpRegKey. The two spellings must stay the same, or the values set here end up outside the
// dumped tree.
constexpr char kCorvane[] = "Software\\Corvane";
// Fixed so that the date in the report can be predicted; ExpectedRegInfo receives the same value
// when it builds the expected text.
const DateTime kRunTime{2026, 3, 4, 10, 15, 2};

std::string Dump(platform::MemoryRegistry& registry, test::RecordingDialogs& dialogs) {
  // The final 4 is the indentation of the first level. Each subkey level adds four more, so a
  // value directly under the root key starts after 4 spaces and one in its subkey after 8.
  return DumpRegKey(registry, dialogs, RootKey::LocalMachine, L"Software\\Corvane", 4);
}

std::string RunKvsInfo(platform::MemoryRegistry& registry, test::RecordingDialogs& dialogs,
                       const test::TempDir& dir) {
  const test::FakeClock clock(kRunTime);
  // KVSInfo leaves its result in a file and not in a return value, so the helper reads that file
  // back. The folder must outlive the call, which is why the caller owns it.
  KVSInfo(registry, dialogs, clock, dir.folder());
  return test::ReadAll(dir.native() / "RegInfo.txt");
}

class RegInfoFixtureTest : public ::testing::TestWithParam<test::RegInfoFixture> {};

TEST_P(RegInfoFixtureTest, FileMatchesByteForByte) {
  platform::MemoryRegistry registry;
  test::ImportRegFile(registry, test::RegistryFixture(GetParam().reg));
  test::RecordingDialogs dialogs;
  test::TempDir dir;
  EXPECT_EQ(RunKvsInfo(registry, dialogs, dir),
            test::ExpectedRegInfo(GetParam().expected, kRunTime));
  // A clean fixture must produce no box at all, and every handle must be back, whatever the depth
  // of the imported tree.
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(registry.OpenHandleCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RegInfoFixtureTest, ::testing::ValuesIn(test::kRegInfoFixtures),
                         test::RegInfoFixtureName);

TEST(RegInfoTest, MissingTreeShowsOneBoxAndWritesHeaderDateAndTwoEmptyLines) {
  platform::MemoryRegistry registry;
  // An unrelated key makes the registry non-empty, so the failure comes from the absent tree
  // alone.
  registry.CreateKey("Software\\Other");
  test::RecordingDialogs dialogs;
  test::TempDir dir;
  EXPECT_EQ(RunKvsInfo(registry, dialogs, dir),
            test::ExpectedRegInfo("missing.expected.txt", kRunTime));
  // ASSERT is used because the next line indexes icons[0]; with no recorded message the test has
  // to stop here.
  ASSERT_EQ(dialogs.messages, std::vector<std::wstring>{L"Error opening key."});
  EXPECT_EQ(dialogs.icons[0], MessageIcon::Stop);
}

TEST(RegInfoTest, SecondRunStartsTheFileAfresh) {
  platform::MemoryRegistry registry;
  registry.SetValue(kCorvane, "One", platform::kRegDword, std::string("\1\0\0\0", 4));
  test::RecordingDialogs dialogs;
  test::TempDir dir;
  // The old content is made far longer than the new report. If the file were overwritten in place
  // without being cut, a tail of x characters would remain and the find below would hit it.
  dir.write(L"RegInfo.txt", std::string(5000, 'x'));
  const std::string first = RunKvsInfo(registry, dialogs, dir);
  EXPECT_EQ(first.find('x'), std::string::npos);
  // A second run that appended would return the report twice, so equality with the first result
  // shows that each run starts over.
  EXPECT_EQ(RunKvsInfo(registry, dialogs, dir), first);
}

TEST(RegInfoTest, WriteRegInfoModes) {
  test::TempDir dir;
  EXPECT_TRUE(WriteRegInfo(dir.folder(), "one", L"A"));  // creates a missing file
  // An empty mode appends just as "A" does, so "two" lands after "one". Only "O" below drops what
  // was there. Each call adds its own line end.
  EXPECT_TRUE(WriteRegInfo(dir.folder(), "two", L""));
  EXPECT_EQ(test::ReadAll(dir.native() / "RegInfo.txt"), "one\r\ntwo\r\n");
  EXPECT_TRUE(WriteRegInfo(dir.folder(), "three", L"O"));
  EXPECT_EQ(test::ReadAll(dir.native() / "RegInfo.txt"), "three\r\n");
  // The folder is not created on demand; the failure is reported through the return value.
  EXPECT_FALSE(WriteRegInfo(dir.folder() + L"no such folder", "x", L"O"));
}

// One stored value and the text expected after its name. The test itself adds the indentation, the
// "> V" and the line end, so line starts with the " = " part.
struct RenderCase {
  const char* label;
  std::uint32_t type;
  std::string data;
  std::string line;  // "" when the value has no line
};

class RenderingTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderingTest, RendersByTypeAndKeepsListing) {
  const RenderCase& c = GetParam();
  platform::MemoryRegistry registry;
  registry.SetValue(kCorvane, "V", c.type, c.data);
  // A second value follows the one under test. It shows that a type without a line, such as 11, is
  // skipped without ending the listing: only the Next line is then expected.
  registry.SetValue(kCorvane, "Next", platform::kRegSz, std::string("n\0", 2));
  test::RecordingDialogs dialogs;
  const std::string expected =
      (c.line.empty() ? "" : "    > V" + c.line + "\r\n") + "    > Next = \"n\"\r\n";
  EXPECT_EQ(Dump(registry, dialogs), expected);
}

// DWORD bytes are read lowest first: 12 AB 00 00 gives 0000AB12, which is 43794. With three bytes,
// 01 02 03 gives 00030201, and of six bytes only the first four count. A REG_SZ loses its last
// byte whatever that byte is, so "ABC" prints as "AB", and the four bytes a, NUL, b, NUL print as
// three with the inner NUL kept. Other known types print a fixed label without their data.
INSTANTIATE_TEST_SUITE_P(
    Types, RenderingTest,
    ::testing::Values(RenderCase{"DwordOne", 4, std::string("\x01\0\0\0", 4), " = &H00000001"},
                      RenderCase{"Dword43794", 4, std::string("\x12\xAB\0\0", 4), " = &H0000AB12"},
                      RenderCase{"DwordMax", 4, "\xFF\xFF\xFF\xFF", " = &HFFFFFFFF"},
                      // Short DWORDs render from the bytes stored, the rest as 0.
                      RenderCase{"DwordOneByte", 4, "\x7F", " = &H0000007F"},
                      RenderCase{"DwordThreeBytes", 4, "\x01\x02\x03", " = &H00030201"},
                      RenderCase{"DwordNoBytes", 4, "", " = &H00000000"},
                      RenderCase{"DwordSixBytes", 4, "\x01\x02\x03\x04\x05\x06", " = &H04030201"},
                      RenderCase{"SzEmpty", 1, std::string("\0", 1), " = \"\""},
                      RenderCase{"SzNoData", 1, "", " = \"\""},
                      RenderCase{"SzNoTerminator", 1, "ABC", " = \"AB\""},
                      // Bytes as they are: quotes unescaped, NULs inside kept.
                      RenderCase{"SzEmbeddedNul", 1, std::string("a\0b\0", 4),
                                 std::string(" = \"a\0b\"", 8)},
                      RenderCase{"SzAnsiBytes", 1, std::string("\xE4\x80\0", 3), " = \"\xE4\x80\""},
                      RenderCase{"None", 0, "", " = [none]"},
                      RenderCase{"Expand", 2, std::string("%X%\0", 4), " = [expand sz]"},
                      RenderCase{"Binary2000", 3, std::string(2000, '\x5A'), " = [binary]"},
                      RenderCase{"BigEndian", 5, "\0\0\0\1", " = [dword big endian]"},
                      RenderCase{"Link", 6, "x", " = [link]"},
                      RenderCase{"Multi", 7, std::string("a\0\0", 3), " = [multi sz]"},
                      RenderCase{"ResourceList", 8, "", " = [resource list]"},
                      RenderCase{"FullDescriptor", 9, "", " = [full resource descriptor]"},
                      RenderCase{"Requirements", 10, "", " = [resource requirements list]"},
                      RenderCase{"Qword", 11, std::string(8, '\1'), ""},
                      RenderCase{"Type12", 12, "x", ""},
                      RenderCase{"TypeHigh", 0x7FFF0000u, "x", ""}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

// Values stay in the order they were set, b before A. Subkeys are created as gamma, Alpha, beta
// but must come out as Alpha, beta, gamma.
TEST(DumpRegKeyTest, ValuesInCreationOrderSubkeysByNameIgnoringCase) {
  platform::MemoryRegistry registry;
  registry.SetValue(kCorvane, "b", platform::kRegSz, std::string("2\0", 2));
  registry.SetValue(kCorvane, "A", platform::kRegSz, std::string("1\0", 2));
  registry.CreateKey("Software\\Corvane\\gamma");
  registry.CreateKey("Software\\Corvane\\Alpha");
  // An empty value name sets the key's default value, which is the text printed after the colon on
  // the key's own line. Keys without one end in a colon and a space.
  registry.SetValue("Software\\Corvane\\beta", "", platform::kRegSz, std::string("B\0", 2));
  test::RecordingDialogs dialogs;
  EXPECT_EQ(Dump(registry, dialogs),
            "    > b = \"2\"\r\n"
            "    > A = \"1\"\r\n"
            "    Alpha: \r\n"
            "    beta: B\r\n"
            "        >  = \"B\"\r\n"  // the default value is listed as a value too
            "    gamma: \r\n");
}

TEST(DumpRegKeyTest, KeyThatCannotBeOpenedKeepsItsLineAndTheDumpGoesOn) {
  platform::MemoryRegistry registry;
  registry.SetValue("Software\\Corvane\\Locked", "Hidden", platform::kRegSz, "h");
  // Locked sorts before Open, so the failure happens first and Open's lines show that the walk
  // continued. The value Hidden must not appear anywhere.
  registry.DenyOpen("Software\\Corvane\\Locked");
  // One stored byte is enough for a DWORD; the missing three count as zero, giving 00000002.
  registry.SetValue("Software\\Corvane\\Open", "X", platform::kRegDword, "\x02");
  test::RecordingDialogs dialogs;
  EXPECT_EQ(Dump(registry, dialogs),
            "    Locked: Error\r\n"
            "    Open: \r\n"
            "        > X = &H00000002\r\n");
  EXPECT_EQ(dialogs.messages, std::vector<std::wstring>{L"Error opening key."});
  EXPECT_EQ(registry.OpenHandleCount(), 0u);
}

TEST(DumpRegKeyTest, FailedCloseShowsBoxAndTheDumpGoesOn) {
  platform::MemoryRegistry registry;
  registry.SetValue("Software\\Corvane\\Sticky", "S", platform::kRegSz, std::string("s\0", 2));
  // The close fails only after the key has been read, so Sticky's own line and value are still
  // complete. Then is the sibling that proves the walk went on.
  registry.FailClose("Software\\Corvane\\Sticky");
  registry.SetValue("Software\\Corvane\\Then", "T", platform::kRegSz, std::string("t\0", 2));
  test::RecordingDialogs dialogs;
  EXPECT_EQ(Dump(registry, dialogs),
            "    Sticky: \r\n"
            "        > S = \"s\"\r\n"
            "    Then: \r\n"
            "        > T = \"t\"\r\n");
  EXPECT_EQ(dialogs.messages, std::vector<std::wstring>{L"Error closing key."});
  EXPECT_EQ(dialogs.icons, std::vector<MessageIcon>{MessageIcon::Stop});
}

TEST(DumpRegKeyTest, LongNamesAndDataAreReadWhole) {
  // 400 bytes is a 200-character name in a double-byte code page.
  const std::string long_key(400, 'K');
  // These lengths exceed what a modest fixed buffer would hold, and 70000 is also beyond the 65535
  // limit of a 16-bit length.
  const std::string long_name(5000, 'n');
  const std::string long_default(70000, 'd');
  platform::MemoryRegistry registry;
  registry.SetValue(kCorvane, long_name, platform::kRegSz, std::string(9000, 'v') + '\0');
  // The entries named after and Last follow the oversized ones, so a long name or value that ended
  // the enumeration early would be noticed.
  registry.SetValue(kCorvane, "after", platform::kRegSz, std::string("a\0", 2));
  registry.SetValue("Software\\Corvane\\" + long_key, "", platform::kRegSz, long_default + '\0');
  registry.CreateKey("Software\\Corvane\\Last");
  test::RecordingDialogs dialogs;
  EXPECT_EQ(Dump(registry, dialogs),
            "    > " + long_name + " = \"" + std::string(9000, 'v') + "\"\r\n" +
                "    > after = \"a\"\r\n"
                "    " +
                long_key + ": " + long_default + "\r\n" + "        >  = \"" + long_default +
                "\"\r\n" + "    Last: \r\n");
}

TEST(DumpRegKeyTest, LinkBackUpStopsAt512Levels) {
  platform::MemoryRegistry registry;
  registry.SetValue(kCorvane, "V", platform::kRegDword, std::string("\1\0\0\0", 4));
  // Loop leads back to its own parent, so the tree has no end. Each level prints V and then Loop,
  // and only the depth limit stops the descent.
  registry.Link(kCorvane, "Loop", kCorvane);
  test::RecordingDialogs dialogs;
  const std::string dump = Dump(registry, dialogs);
  std::size_t loops = 0;
  std::size_t values = 0;
  std::size_t deepest = 0;
  for (std::size_t at = 0; at < dump.size();) {
    // The scan relies on each dumped line ending in CR LF; at then moves past both characters to
    // the next line.
    const auto end = dump.find("\r\n", at);
    const std::string line = dump.substr(at, end - at);
    const auto indent = line.find_first_not_of(' ');
    // The comparison covers the whole rest of the line after the indentation, including the space
    // that follows the colon.
    if (line.compare(indent, std::string::npos, "Loop: ") == 0) ++loops;
    if (line.compare(indent, std::string::npos, "> V = &H00000001") == 0) ++values;
    deepest = std::max(deepest, indent);
    at = end + 2;
  }
  EXPECT_EQ(values, 512u);
  EXPECT_EQ(loops, 512u);
  // Level n is indented by 4n spaces, so level 512 sits at 2048. Its Loop line is still printed
  // but not entered; one level more would give 513 values and an indentation of 2052.
  EXPECT_EQ(deepest, 4u * 512);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(registry.OpenHandleCount(), 0u);
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// Which names mark a secret: every mark in any letter case, inside a
// longer name too; names that only resemble one are not.
TEST(SecretNamesTest, MarksInAnyCaseAnywhereInTheName) {
  for (const char* name : {"password", "ProxyPassword", "PASSWD", "smbPwd", "ClientSecret",
                           "AuthToken", "NetworkCredentials", "ApiKey", "cloud_api_key",
                           "PrivateKey", "ssh_PRIVATE_KEY", "KeyPassphrase", "PrivateKeyId"}) {
    EXPECT_TRUE(IsSecretName(name)) << name;
  }
  // Parts of a mark are not enough: "Pass" and "Word" fail alone although "password" matches, and
  // so do "Api", "Private" and "Key".
  for (const char* name : {"", "Serial", "LogFolder", "Pass", "Word", "Key", "Api", "Private"}) {
    EXPECT_FALSE(IsSecretName(name)) << name;
  }
}

// Only the data of a secret REG_SZ (or a secret-named key's default value,
// on the key's line and in the key's own listing, where the registry lists
// it with an empty name) changes; every other byte of the listing stays, and the masked paths are
// named without their data.
TEST(RegDumpMaskingTest, SecretStringsMaskedOtherLinesByteExact) {
  platform::MemoryRegistry registry;
  const std::string key = "Software\\Corvane\\Vaultline\\Proxy";
  registry.SetValue(key, "ProxyHost", platform::kRegSz, std::string("proxy.example\0", 14));
  registry.SetValue(key, "ProxyPassword", platform::kRegSz, std::string("s3cret\0", 7));
  // Empty secrets have nothing to hide. They keep their empty quotes and are left out of the
  // masked list, both with a lone terminator and with no data at all.
  registry.SetValue(key, "EmptyPassword", platform::kRegSz, std::string("\0", 1));
  registry.SetValue(key, "NoDataToken", platform::kRegSz, "");
  // These two names contain a mark, but their types are not REG_SZ, so the number and the type
  // label are printed as usual.
  registry.SetValue(key, "PasswordAge", platform::kRegDword, std::string("\x05\0\0\0", 4));
  registry.SetValue(key, "TokenPath", platform::kRegExpandSz, std::string("%TEMP%\0", 7));
  // Here the secret word is in the key's name, which makes its default value the secret.
  registry.SetValue(key + "\\ApiToken", "", platform::kRegSz, std::string("tok-123\0", 8));
  registry.SetValue(key + "\\EmptyToken", "", platform::kRegSz, std::string("\0", 1));
  registry.SetValue(key + "\\Deep\\Deeper", "UserPwd", platform::kRegSz, std::string("pw\0", 3));
  test::RecordingDialogs dialogs;
  std::vector<std::string> masked;
  const std::string dump =
      DumpRegKey(registry, dialogs, RootKey::LocalMachine, L"Software\\Corvane", 4, &masked);
  const std::string expected =
      "    Vaultline: \r\n"
      "        Proxy: \r\n"
      "            > ProxyHost = \"proxy.example\"\r\n"
      "            > ProxyPassword = \"********\"\r\n"
      "            > EmptyPassword = \"\"\r\n"
      "            > NoDataToken = \"\"\r\n"
      "            > PasswordAge = &H00000005\r\n"
      "            > TokenPath = [expand sz]\r\n"
      "            ApiToken: ********\r\n"
      "                >  = \"********\"\r\n"
      "            Deep: \r\n"
      "                Deeper: \r\n"
      "                    > UserPwd = \"********\"\r\n"
      "            EmptyToken: \r\n"
      "                >  = \"\"\r\n";
  EXPECT_EQ(dump, expected);
  // Paths come in the order of the walk, a key's values before its subkeys, and a default value is
  // named "(Default)". The mask is eight stars whatever the length: s3cret has six characters and
  // pw two.
  const std::vector<std::string> expected_masked = {
      "Software\\Corvane\\Vaultline\\Proxy\\ProxyPassword",
      "Software\\Corvane\\Vaultline\\Proxy\\ApiToken\\(Default)",
      "Software\\Corvane\\Vaultline\\Proxy\\Deep\\Deeper\\UserPwd"};
  EXPECT_EQ(masked, expected_masked);
  EXPECT_EQ(dump.find("s3cret"), std::string::npos);
  EXPECT_EQ(dump.find("tok-123"), std::string::npos);
}

}  // namespace
}  // namespace quillon

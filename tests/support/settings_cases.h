/*
 * Checks how INI text becomes setting values, first at the level of single keys through
 * ReadIniString and then through ReadSettings, which adds defaults and validation. The tests write
 * small files into a temporary folder, read them back and compare, mostly from tables with one row
 * per case. The unnamed namespace gives each source file that includes this header its own copy of
 * the tests. No state passes from one test to another.
 */
#pragma once
// Settings-file cases shared by the host tests and the Windows tests, so the
// host's INI reader and GetPrivateProfileStringW are held to the same table.
#include <gtest/gtest.h>

#include <string>

#include "app/settings.h"
#include "platform/ini_reader.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

TEST(IniReaderTest, ReadsAsGetPrivateProfileStringDoes) {
  test::TempDir dir;
  // RelayHost stands first in [Other], so a reader that ignored sections would return
  // wrong.example. The wanted section and key are written in lower case but looked up as Settings
  // and RelayHost, so matching has to ignore case.
  const std::wstring path = dir.write(L"Quillon.ini",
                                      "; comment line\r\n"
                                      "[Other]\r\n"
                                      "RelayHost=wrong.example\r\n"
                                      "[settings]\r\n"
                                      "  relayhost =  mail.example.com  \r\n"
                                      "Quoted=\"  padded  \"\r\n"
                                      "Single='x'\r\n"
                                      "Half=\"open\r\n"
                                      "Empty=\r\n"
                                      "Equals=a=b\n"
                                      "Last=no line end");
  // Spaces around a value go first, then one matching pair of single or double quotes; spaces
  // inside the quotes stay, and a lone opening quote is kept as text. A value runs on past a
  // second "=", and a bare LF or the end of the file ends it as well as CR LF.
  const struct {
    std::wstring_view key;
    std::wstring_view value;
  } cases[] = {
      {L"RelayHost", L"mail.example.com"},
      {L"Quoted", L"  padded  "},
      {L"Single", L"x"},
      {L"Half", L"\"open"},
      {L"Empty", L""},
      {L"Equals", L"a=b"},
      {L"Last", L"no line end"},
      {L"Missing", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::ReadIniString(path, L"Settings", c.key), c.value) << std::wstring(c.key);
  }
  // An absent file reads as empty text, just as a missing or empty key does, so the result alone
  // doesn't tell the three apart.
  EXPECT_EQ(platform::ReadIniString(dir.file(L"absent.ini"), L"Settings", L"RelayHost"), L"");
}

TEST(SettingsTest, AMissingFileGivesEveryDefault) {
  test::TempDir dir;
  // Only the path is formed here; nothing is written to it, so each value below has to come from
  // the defaults.
  const Settings settings = ReadSettings(dir.file(L"Quillon.ini"));
  EXPECT_EQ(settings.AccessCodes[0], L"quorn");
  EXPECT_EQ(settings.AccessCodes[1], L"bristow");
  EXPECT_EQ(settings.RelayHost, L"");
  EXPECT_EQ(settings.RelayPort, 9090);
  EXPECT_EQ(settings.RelayUser, L"");
  EXPECT_EQ(settings.RelayPassword, L"plenvoke");
  EXPECT_EQ(settings.SupportMailbox, L"");
  EXPECT_EQ(settings.BackupDbPassword, L"zax");
  EXPECT_EQ(settings.RelayTls, RelayTls::Auto);
  EXPECT_EQ(settings.SendFailure, SendFailure::Offer);
}

TEST(SettingsTest, EveryKeyIsReadAndMissingKeysFallBackOneByOne) {
  test::TempDir dir;
  // Each value differs from the default checked in the test above, so a key that was not read
  // can't pass unnoticed.
  const std::wstring full = dir.write(L"full.ini",
                                      "[Settings]\r\n"
                                      "AccessCodes=alpha,beta\r\n"
                                      "RelayHost=relay.example.net\r\n"
                                      "RelayPort=2525\r\n"
                                      "RelayUser=support-user\r\n"
                                      "RelayPassword=s3cret\r\n"
                                      "SupportMailbox=support@example.net\r\n"
                                      "BackupDbPassword=dbpw\r\n"
                                      "RelayTls=required\r\n"
                                      "SendFailure=end\r\n");
  Settings settings = ReadSettings(full);
  EXPECT_EQ(settings.AccessCodes[0], L"alpha");
  EXPECT_EQ(settings.AccessCodes[1], L"beta");
  EXPECT_EQ(settings.RelayHost, L"relay.example.net");
  EXPECT_EQ(settings.RelayPort, 2525);
  EXPECT_EQ(settings.RelayUser, L"support-user");
  EXPECT_EQ(settings.RelayPassword, L"s3cret");
  EXPECT_EQ(settings.SupportMailbox, L"support@example.net");
  EXPECT_EQ(settings.BackupDbPassword, L"dbpw");
  EXPECT_EQ(settings.RelayTls, RelayTls::Required);
  EXPECT_EQ(settings.SendFailure, SendFailure::End);

  // One key is set, one is present but empty and the others are absent. The empty RelayPassword
  // must give the default just as an absent key does, so a file can't set an empty password.
  const std::wstring partial = dir.write(L"partial.ini",
                                         "[Settings]\r\n"
                                         "RelayHost=relay.example.net\r\n"
                                         "RelayPassword=\r\n");
  // The same variable is assigned again, so a value left over from full.ini, such as port 2525,
  // would fail the checks below.
  settings = ReadSettings(partial);
  EXPECT_EQ(settings.RelayHost, L"relay.example.net");
  EXPECT_EQ(settings.RelayPassword, L"plenvoke");
  EXPECT_EQ(settings.AccessCodes[0], L"quorn");
  EXPECT_EQ(settings.RelayPort, 9090);
  EXPECT_EQ(settings.BackupDbPassword, L"zax");
  EXPECT_EQ(settings.RelayTls, RelayTls::Auto);
}

TEST(SettingsTest, MalformedValuesFallBackToTheirDefaults) {
  // The access codes stand or fall as a pair: exactly two parts, neither blank after trimming, or
  // both defaults apply, so "alpha," doesn't keep alpha. Trimmed codes keep their letter case. A
  // port is decimal digits only, from 1 to 65535: 0 and 65536 fall just outside, 0x19 is not read
  // as hex, and 00025 is 25. The eleven-digit row is too large for a 32-bit int and must give
  // 9090, not a wrapped number.
  const struct {
    std::string_view line;
    std::wstring_view first_code;
    std::wstring_view second_code;
    int port;
  } cases[] = {
      {"AccessCodes=alpha", L"quorn", L"bristow", 9090},
      {"AccessCodes=alpha,", L"quorn", L"bristow", 9090},
      {"AccessCodes=,beta", L"quorn", L"bristow", 9090},
      {"AccessCodes=a,b,c", L"quorn", L"bristow", 9090},
      {"AccessCodes= , ", L"quorn", L"bristow", 9090},
      {"AccessCodes= Alpha , Beta ", L"Alpha", L"Beta", 9090},
      {"RelayPort=0", L"quorn", L"bristow", 9090},
      {"RelayPort=65536", L"quorn", L"bristow", 9090},
      {"RelayPort=99999999999", L"quorn", L"bristow", 9090},
      {"RelayPort=-25", L"quorn", L"bristow", 9090},
      {"RelayPort=25x", L"quorn", L"bristow", 9090},
      {"RelayPort=0x19", L"quorn", L"bristow", 9090},
      {"RelayPort=1", L"quorn", L"bristow", 1},
      {"RelayPort=65535", L"quorn", L"bristow", 65535},
      {"RelayPort=00025", L"quorn", L"bristow", 25},
  };
  for (const auto& c : cases) {
    // A new folder for each row keeps a file from an earlier row out of reach, as the file name is
    // the same each time.
    test::TempDir dir;
    const std::wstring path =
        dir.write(L"Quillon.ini", "[Settings]\r\n" + std::string(c.line) + "\r\n");
    const Settings settings = ReadSettings(path);
    // All three settings are checked for every row, so a bad port must also leave the codes at
    // their defaults, and the other way round.
    EXPECT_EQ(settings.AccessCodes[0], c.first_code) << c.line;
    EXPECT_EQ(settings.AccessCodes[1], c.second_code) << c.line;
    EXPECT_EQ(settings.RelayPort, c.port) << c.line;
  }
}

TEST(SettingsTest, RelayTlsTakesItsFourWordsAndDefaultsToAuto) {
  // The whole word has to match after trimming, in any letter case. The rows "of" and "offf" catch
  // a comparison that stops at the shorter text, and a list of two valid words counts as no word
  // at all. Anything unknown gives Auto, so a misspelt off does not act as Off.
  const struct {
    std::string_view line;
    RelayTls expected;
  } cases[] = {
      {"RelayTls=auto", RelayTls::Auto},
      {"RelayTls=required", RelayTls::Required},
      {"RelayTls=implicit", RelayTls::Implicit},
      {"RelayTls=off", RelayTls::Off},
      {"RelayTls=  Required ", RelayTls::Required},
      {"RelayTls=OFF", RelayTls::Off},
      {"RelayTls=", RelayTls::Auto},
      {"RelayTls=yes", RelayTls::Auto},
      {"RelayTls=starttls", RelayTls::Auto},
      {"RelayTls=of", RelayTls::Auto},
      {"RelayTls=offf", RelayTls::Auto},
      {"RelayTls=required,implicit", RelayTls::Auto},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const std::wstring path =
        dir.write(L"Quillon.ini", "[Settings]\r\n" + std::string(c.line) + "\r\n");
    EXPECT_EQ(ReadSettings(path).RelayTls, c.expected) << c.line;
  }
}

TEST(SettingsTest, SendFailureTakesOfferOrEndAndDefaultsToOffer) {
  // The same matching rule with two words: "ending" begins with a valid word but is not one, and
  // "end,offer" is not split at the comma. Only a clear End departs from Offer, so "no" does not
  // count as End either.
  const struct {
    std::string_view line;
    SendFailure expected;
  } cases[] = {
      {"SendFailure=offer", SendFailure::Offer}, {"SendFailure=end", SendFailure::End},
      {"SendFailure= End ", SendFailure::End},   {"SendFailure=OFFER", SendFailure::Offer},
      {"SendFailure=", SendFailure::Offer},      {"SendFailure=ending", SendFailure::Offer},
      {"SendFailure=no", SendFailure::Offer},    {"SendFailure=end,offer", SendFailure::Offer},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const std::wstring path =
        dir.write(L"Quillon.ini", "[Settings]\r\n" + std::string(c.line) + "\r\n");
    // The row's line is printed on failure, as the loop would otherwise not show which case broke.
    EXPECT_EQ(ReadSettings(path).SendFailure, c.expected) << c.line;
  }
}

}  // namespace
}  // namespace quillon

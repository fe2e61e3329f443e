#pragma once
// Cases of the INI files the one-pass writer creates, played against it on
// every platform and, under Windows, against WritePrivateProfileStringA
// called key by key on a file that does not exist yet: the keys written in
// order, and the bytes expected afterwards.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "collectors/ini_file_writer.h"
#include "tests/support/temp_dir.h"

namespace quillon::test {

struct IniWrite {
  std::wstring section;
  std::wstring key;
  std::wstring value;
};

struct IniCase {
  const char* name;
  std::vector<IniWrite> writes;
  // What the one-pass writer leaves, on every platform; also what the
  // system's writer leaves unless said below.
  std::string after;
  // What WritePrivateProfileStringA, called key by key, leaves where it
  // differs from `after`: on Windows, and under Wine 8 (which trims the
  // blanks around a value, keeps the trailing blanks of a new section or
  // key name, and matches names by the letter case of A-Z only).
  std::optional<std::string> system_on_windows = {};
  std::optional<std::string> system_under_wine = {};
};

inline void PrintTo(const IniCase& c, std::ostream* out) { *out << c.name; }

inline std::vector<IniCase> IniWriterCases() {
  return {
      {"CreatesTheFile",
       {{L"Schedule", L"SetName1", L"B\u00FCro"}},
       "[Schedule]\r\nSetName1=B\xFCro\r\n"},
      {"AppendsKeysInTheOrderWritten",
       {{L"Schedule", L"z", L"1"}, {L"Schedule", L"a", L"2"}, {L"Schedule", L"y", L"3"}},
       "[Schedule]\r\nz=1\r\na=2\r\ny=3\r\n"},
      {"ReplacesAKeyInItsPlaceIgnoringLetterCase",
       {{L"Schedule", L"SetName1", L"old"},
        {L"Schedule", L"Frequency1", L"1"},
        {L"schedule", L"SETNAME1", L"new"}},
       "[Schedule]\r\nSetName1=new\r\nFrequency1=1\r\n"},
      {"LatinLettersMatchIgnoringLetterCase",
       {{L"Schedule", L"\u00C9t\u00E91", L"a"}, {L"Schedule", L"\u00E9T\u00C91", L"b"}},
       "[Schedule]\r\n\xC9t\xE9\x31=b\r\n",
       {},
       "[Schedule]\r\n\xC9t\xE9\x31=a\r\n\xE9T\xC9\x31=b\r\n"},
      {"NewKeyGoesToTheEndOfItsSection",
       {{L"Schedule", L"A", L"1"}, {L"Other", L"B", L"2"}, {L"Schedule", L"N", L"3"}},
       "[Schedule]\r\nA=1\r\nN=3\r\n[Other]\r\nB=2\r\n"},
      {"KeepsAnEqualsSignInTheValue",
       {{L"Schedule", L"WindowsUserName1", L"a=b"}},
       "[Schedule]\r\nWindowsUserName1=a=b\r\n"},
      {"CharactersOutsideTheCodePageBecomeQuestionMarks",
       {{L"Schedule", L"SetName1", L"\u0416\u00E9"}},
       "[Schedule]\r\nSetName1=?\xE9\r\n"},
      {"TrimsSectionAndKeyNames",
       {{L" Schedule ", L"  Days1  ", L"1001000"}},
       "[Schedule]\r\nDays1=1001000\r\n",
       {},
       "[Schedule ]\r\nDays1  =1001000\r\n"},
      {"KeepsTheBlanksOfAValue",
       {{L"Schedule", L"WindowsPassword1", L" "}, {L"Schedule", L"SetName1", L" a b "}},
       "[Schedule]\r\nWindowsPassword1= \r\nSetName1= a b \r\n",
       {},
       "[Schedule]\r\nWindowsPassword1=\r\nSetName1=a b \r\n"},
      // A value ends at a NUL (the ANSI writer takes a C string) and its line
      // breaks become blanks, so a set name cannot add a key line. The
      // system's writer reads the file again on every call: the line a raw
      // break made is a key of its own to the next call, which replaces it
      // in place, so its file never holds two Schedules lines either (it
      // loses the text after the break). Wine 8's writer was seen to do the
      // same.
      {"AValueEndsAtANulAndStaysOnItsLine",
       {{L"Schedule", L"SetName1", L"x\r\nSchedules=999"},
        {L"Schedule", L"SetName2", std::wstring(L"ab\0cd", 5)},
        {L"Schedule", L"Schedules", L"2"}},
       "[Schedule]\r\nSetName1=x  Schedules=999\r\nSetName2=ab\r\nSchedules=2\r\n",
       "[Schedule]\r\nSetName1=x\r\nSchedules=2\r\nSetName2=ab\r\n"},
  };
}

// Plays a case against the one-pass writer in a scratch folder.
inline void RunIniCase(const IniCase& c) {
  TempDir dir;
  const std::wstring path = dir.file(L"test.ini");
  IniFileWriter ini;
  for (const IniWrite& write : c.writes) ini.WriteINI(write.section, write.key, write.value, path);
  EXPECT_TRUE(ini.WriteFile());
  EXPECT_EQ(ReadAll(dir.native() / "test.ini"), c.after);
  EXPECT_EQ(ReadAll(dir.native() / "test.ini.tmp"), "<missing>");
}

}  // namespace quillon::test

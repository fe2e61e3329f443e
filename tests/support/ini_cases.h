#pragma once
// Cases of the INI writer's rules, run against the host writer and against
// Windows' own WritePrivateProfileStringA: the starting file, the keys
// written in order, and the bytes expected afterwards.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ini_writer.h"
#include "tests/support/temp_dir.h"

namespace quillon::test {

struct IniWrite {
  std::wstring section;
  std::wstring key;
  std::wstring value;
};

struct IniCase {
  const char* name;
  std::optional<std::string> before;  // nothing: no file
  std::vector<IniWrite> writes;
  std::string after;
  // Wine 8's writer differs from Windows here: it rewrites the whole file
  // from what it parsed, dropping blank lines and comments, and it keeps
  // the trailing spaces of a new section or key name.
  bool wine_differs = false;
};

inline void PrintTo(const IniCase& c, std::ostream* out) { *out << c.name; }

inline std::vector<IniCase> IniWriterCases() {
  return {
      {"CreatesTheFile",
       std::nullopt,
       {{L"Schedule", L"SetName1", L"B\u00FCro"}},
       "[Schedule]\r\nSetName1=B\xFCro\r\n"},
      {"AppendsKeysInTheOrderWritten",
       std::nullopt,
       {{L"Schedule", L"z", L"1"}, {L"Schedule", L"a", L"2"}, {L"Schedule", L"y", L"3"}},
       "[Schedule]\r\nz=1\r\na=2\r\ny=3\r\n"},
      {"ReplacesAKeyIgnoringLetterCase",
       "[Schedule]\r\nSetName1=old\r\nFrequency1=1\r\n",
       {{L"schedule", L"SETNAME1", L"new"}},
       "[Schedule]\r\nSetName1=new\r\nFrequency1=1\r\n"},
      {"ReplacesValuesShorterAndLonger",
       "[Schedule]\r\nA=a long value\r\nB=2\r\n[Other]\r\nC=3\r\n",
       {{L"Schedule", L"B", L"a longer value"},
        {L"Schedule", L"D", L"4"},
        {L"Schedule", L"A", L"x"},
        {L"Other", L"C", L"3"}},
       "[Schedule]\r\nA=x\r\nB=a longer value\r\nD=4\r\n[Other]\r\nC=3\r\n"},
      {"NewKeyGoesToTheEndOfItsSection",
       "[Schedule]\r\nA=1\r\n[Other]\r\nB=2\r\n",
       {{L"Schedule", L"N", L"3"}, {L"Other", L"M", L"4"}},
       "[Schedule]\r\nA=1\r\nN=3\r\n[Other]\r\nB=2\r\nM=4\r\n"},
      {"AddsAMissingSectionAtTheEnd",
       "[Other]\r\nB=2",
       {{L"Schedule", L"A", L"1"}},
       "[Other]\r\nB=2\r\n[Schedule]\r\nA=1\r\n"},
      {"TrimsSectionAndKeyNames",
       std::nullopt,
       {{L" Schedule ", L"  Days1  ", L"1001000"}},
       "[Schedule]\r\nDays1=1001000\r\n",
       true},
      {"CharactersOutsideTheCodePageBecomeQuestionMarks",
       std::nullopt,
       {{L"Schedule", L"SetName1", L"\u0416\u00E9"}},
       "[Schedule]\r\nSetName1=?\xE9\r\n"},
      {"KeepsBlankLinesAndComments",
       "; set up\r\n[Schedule]\r\nA=1\r\n\r\n[Other]\r\nB=2\r\n",
       {{L"Schedule", L"N", L"3"}},
       "; set up\r\n[Schedule]\r\nA=1\r\nN=3\r\n\r\n[Other]\r\nB=2\r\n",
       true},
  };
}

// Plays a case against the platform's INI writer in a scratch folder.
inline void RunIniCase(const IniCase& c) {
  TempDir dir;
  const std::wstring path = dir.file(L"test.ini");
  if (c.before) dir.write(L"test.ini", *c.before);
  for (const IniWrite& write : c.writes) {
    EXPECT_TRUE(platform::WritePrivateProfileText(write.section, write.key, write.value, path));
  }
  EXPECT_EQ(ReadAll(dir.native() / "test.ini"), c.after);
}

}  // namespace quillon::test

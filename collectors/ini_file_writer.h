#pragma once
// An INI file written in one pass. The keys are gathered in memory and the
// file is written once, with the bytes WritePrivateProfileStringA leaves
// in a file it creates when it is called key by key: a section line
// "[name]" where a section first appears (sections in that order), one
// "key=value" line per key in the order first written, CR LF line ends,
// ANSI code page text. Section and key names lose their surrounding blanks
// and match without regard to letter case (the first spelling stays); a key
// written again gets the new value in its old place; values are written as
// given, blanks kept, except that a value ends at a NUL and a CR or LF in it
// becomes a blank, so every key stays on one line.
//
// The system writer reads and rewrites the whole file on every call, so a
// file of n keys costs it n^2; here it costs one write.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillon {

// The keys of one INI file, gathered and then written at once.
class IniFileWriter {
 public:
  // Gathers one key (it writes nothing; WriteFile does): key Place with value
  // Toput into section mizainz of the INI file AppName, a path matched as
  // spelt. False, and nothing gathered, when AppName is not the file of the
  // keys gathered since the last WriteFile.
  bool WriteINI(const std::wstring& mizainz, const std::wstring& Place, const std::wstring& Toput,
                const std::wstring& AppName);

  // Writes the gathered file to a temporary name in its folder and then
  // moves it over its own name, so the file is either complete or not there
  // at all: a failed write leaves nothing under its name (an old file of
  // that name is removed too). True when it was written or nothing was
  // gathered. The gathered keys are dropped either way.
  bool WriteFile();

 private:
  struct Key {
    std::string name;   // ANSI, as first spelt
    std::string value;  // ANSI
  };
  struct Section {
    std::string name;  // ANSI, as first spelt
    std::wstring folded;
    std::vector<Key> lines;
    std::unordered_map<std::wstring, std::size_t> keys;  // folded name -> line
  };
  std::string Contents() const;

  std::wstring path_;  // empty until the first key
  std::vector<Section> sections_;
};

}  // namespace quillon

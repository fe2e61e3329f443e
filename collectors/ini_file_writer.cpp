#include "collectors/ini_file_writer.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/files.h"
#include "platform/text.h"

namespace quillon {
namespace {

std::wstring_view Trimmed(std::wstring_view text) {
  const auto first = text.find_first_not_of(L" \t");
  if (first == std::wstring_view::npos) return {};
  const auto last = text.find_last_not_of(L" \t");
  return text.substr(first, last - first + 1);
}

// Names compare without regard to the letter case of A-Z and of the
// Latin-1 letters, as the system's writer compares them.
std::wstring Folded(std::wstring_view name) {
  std::wstring folded(name);
  for (wchar_t& ch : folded) {
    if ((ch >= L'A' && ch <= L'Z') || (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7)) {
      ch = static_cast<wchar_t>(ch + 32);
    }
  }
  return folded;
}

// A value stays on its key's line: it ends at a NUL (where the system's ANSI
// writer, taking a C string, ends it) and a CR or LF becomes a blank. Raw, a
// set name "x\r\nSchedules=999" would add a key line of its own.
std::wstring OneLineValue(const std::wstring& value) {
  std::wstring line = value.substr(0, value.find(L'\0'));
  std::replace_if(
      line.begin(), line.end(), [](wchar_t ch) { return ch == L'\r' || ch == L'\n'; }, L' ');
  return line;
}

}  // namespace

bool IniFileWriter::WriteINI(const std::wstring& mizainz, const std::wstring& Place,
                             const std::wstring& Toput, const std::wstring& AppName) {
  if (path_.empty()) {
    path_ = AppName;
  } else if (AppName != path_) {
    return false;
  }

  const std::wstring_view section_name = Trimmed(mizainz);
  const std::wstring section_folded = Folded(section_name);
  auto section = std::find_if(sections_.begin(), sections_.end(),
                              [&](const Section& s) { return s.folded == section_folded; });
  if (section == sections_.end()) {
    section = sections_.insert(sections_.end(),
                               Section{platform::ToAnsi(section_name), section_folded, {}, {}});
  }

  const std::wstring_view key = Trimmed(Place);
  const auto [known, added] = section->keys.emplace(Folded(key), section->lines.size());
  if (added) {
    section->lines.push_back({platform::ToAnsi(key), platform::ToAnsi(OneLineValue(Toput))});
  } else {
    // The key keeps its first spelling and its place.
    section->lines[known->second].value = platform::ToAnsi(OneLineValue(Toput));
  }
  return true;
}

std::string IniFileWriter::Contents() const {
  std::size_t size = 0;
  for (const Section& section : sections_) {
    size += section.name.size() + 4;
    for (const Key& line : section.lines) size += line.name.size() + line.value.size() + 3;
  }
  std::string bytes;
  bytes.reserve(size);
  for (const Section& section : sections_) {
    bytes.append("[").append(section.name).append("]\r\n");
    for (const Key& line : section.lines) {
      bytes.append(line.name).append("=").append(line.value).append("\r\n");
    }
  }
  return bytes;
}

bool IniFileWriter::WriteFile() {
  if (path_.empty()) return true;
  const std::wstring path = std::exchange(path_, {});
  const std::string contents = Contents();
  sections_.clear();
  // Beside the file, so the move is a rename within one folder.
  const std::wstring temporary = path + L".tmp";
  if (platform::WriteFileBytes(temporary, contents, platform::WriteMode::Truncate) &&
      platform::MoveFileReplace(temporary, path)) {
    return true;
  }
  platform::DeleteFileNoForce(temporary);
  platform::DeleteFileNoForce(path);
  return false;
}

}  // namespace quillon

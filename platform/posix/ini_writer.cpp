// The host's INI writer, following WritePrivateProfileStringA as Windows
// does it: the file is edited in place, so comments, blank lines and other
// sections keep their bytes; the line it writes ends in CR LF.
#include "platform/ini_writer.h"

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "platform/files.h"
#include "platform/posix/native_path.h"
#include "platform/text.h"

namespace quillon::platform {
namespace {

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Lower case of the Windows-1252 letters, byte for byte.
constexpr std::array<unsigned char, 256> MakeLowerTable() {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  for (int i = 'A'; i <= 'Z'; ++i) table[i] = static_cast<unsigned char>(i + 32);
  for (int i = 0xC0; i <= 0xDE; ++i) {
    if (i != 0xD7) table[i] = static_cast<unsigned char>(i + 32);
  }
  table[0x8A] = 0x9A;  // Š
  table[0x8C] = 0x9C;  // Œ
  table[0x8E] = 0x9E;  // Ž
  table[0x9F] = 0xFF;  // Ÿ
  return table;
}
constexpr auto kLower = MakeLowerTable();

// Windows compares section and key names without regard to letter case.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (kLower[static_cast<unsigned char>(a[i])] != kLower[static_cast<unsigned char>(b[i])]) {
      return false;
    }
  }
  return true;
}

// The section a line opens, or nothing when it is no section line.
std::optional<std::string_view> SectionOf(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
  const auto close = trimmed.find(']');
  return Trim(
      trimmed.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

// The key a line holds, or nothing for comments, blank and other lines.
std::optional<std::string_view> KeyOf(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
  const auto equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return Trim(trimmed.substr(0, equals));
}

std::optional<std::string> ReadWhole(const std::wstring& path) {
  if (!FileExists(path)) return std::string();
  std::ifstream in(NativePath(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// One line of the file: its text without the line end, and where the next
// line starts.
struct Line {
  std::string_view text;
  std::size_t begin;
  std::size_t next;
};

std::optional<Line> LineAt(std::string_view content, std::size_t begin) {
  if (begin >= content.size()) return std::nullopt;
  auto end = content.find('\n', begin);
  const std::size_t next = end == std::string_view::npos ? content.size() : end + 1;
  if (end == std::string_view::npos) end = content.size();
  std::string_view text = content.substr(begin, end - begin);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return Line{text, begin, next};
}

// What the writer knows of the file it wrote last, so a run of keys into
// one section (the schedule export writes thousands) neither reads nor
// searches the whole file again for every key. It is trusted only while the
// file's identity, size and time stamp are the ones it left.
struct LastFile {
  std::string path;
  struct stat signature {};
  std::string content;
  std::string section;  // lower case; empty: nothing known of a section
  bool section_found = false;
  std::size_t insert_at = 0;  // after the section's last non-blank line
  bool insert_needs_line_end = false;
  std::unordered_map<std::string, std::size_t> keys;  // lower case -> line start
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& ch : lower) ch = static_cast<char>(kLower[static_cast<unsigned char>(ch)]);
  return lower;
}

bool SameSignature(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Finds the section and its keys in the content.
void IndexSection(LastFile& file, const std::string& section) {
  const std::string_view content = file.content;
  file.section = Lower(section);
  file.section_found = false;
  file.keys.clear();
  std::optional<Line> line = LineAt(content, 0);
  while (line) {
    const auto name = SectionOf(line->text);
    if (name && SameName(*name, section)) break;
    line = LineAt(content, line->next);
  }
  if (!line) return;
  file.section_found = true;
  file.insert_at = line->next;
  file.insert_needs_line_end = line->next == line->begin + line->text.size();
  for (line = LineAt(content, line->next); line && !SectionOf(line->text);
       line = LineAt(content, line->next)) {
    const auto name = KeyOf(line->text);
    // The first of two equal keys is the one Windows reads and replaces.
    if (name) file.keys.emplace(Lower(*name), line->begin);
    if (!Trim(line->text).empty()) {
      file.insert_at = line->next;
      file.insert_needs_line_end = line->next == line->begin + line->text.size();
    }
  }
}

LastFile& Remembered() {
  static LastFile last;
  return last;
}

}  // namespace

bool WritePrivateProfileText(const std::wstring& section, const std::wstring& key,
                             const std::wstring& value, const std::wstring& path) {
  const std::string ansi_section(Trim(ToAnsi(section)));
  const std::string ansi_key(Trim(ToAnsi(key)));
  const std::string ansi_value = ToAnsi(value);
  const std::string native = NativePath(path);

  LastFile& file = Remembered();
  struct stat now {};
  const bool exists = ::stat(native.c_str(), &now) == 0;
  if (!exists || file.path != native || !SameSignature(now, file.signature)) {
    const auto read = ReadWhole(path);
    if (!read) return false;
    file = LastFile{};
    file.path = native;
    file.content = *read;
  }
  if (file.section != Lower(ansi_section)) IndexSection(file, ansi_section);

  // Where the new text goes and which bytes it replaces.
  std::size_t splice_begin = file.content.size();
  std::size_t splice_end = splice_begin;
  std::string insert;
  const std::string key_lower = Lower(ansi_key);
  const auto existing = file.keys.find(key_lower);
  if (!file.section_found) {
    if (!file.content.empty() && file.content.back() != '\n') insert = "\r\n";
    insert += "[" + ansi_section + "]\r\n";
    splice_begin = splice_end = file.content.size();
  } else if (existing != file.keys.end()) {
    // The key keeps the spelling the file gave it; its line end stays.
    const Line line = *LineAt(file.content, existing->second);
    const auto name = *KeyOf(line.text);
    splice_begin = line.begin;
    splice_end = line.begin + line.text.size();
    insert = std::string(name) + "=" + ansi_value;
  } else {
    splice_begin = splice_end = file.insert_at;
    if (file.insert_needs_line_end) insert = "\r\n";
  }
  const bool new_line = existing == file.keys.end();
  const std::size_t key_line = splice_begin + insert.size();
  if (new_line) insert += ansi_key + "=" + ansi_value + "\r\n";

  // A key added at the end of the file is appended: the common case of a
  // fresh file filled key by key.
  const bool appended = exists && splice_begin == file.content.size() && splice_end == splice_begin;
  bool written = false;
  if (appended) {
    written = WriteFileBytes(path, insert, WriteMode::Append);
    file.content += insert;
  } else {
    std::string updated;
    updated.reserve(file.content.size() + insert.size());
    updated.append(file.content, 0, splice_begin);
    updated.append(insert);
    updated.append(file.content, splice_end);
    written = WriteFileBytes(path, updated, WriteMode::Truncate);
    file.content = std::move(updated);
  }
  if (!written || ::stat(native.c_str(), &now) != 0) {
    file = LastFile{};
    return written;
  }

  // Bring what is known up to date: lines after the splice moved (nothing
  // lies after a text appended at the end).
  std::unordered_map<std::string, std::size_t> empty_keys;
  const auto shift = static_cast<std::ptrdiff_t>(insert.size()) -
                     static_cast<std::ptrdiff_t>(splice_end - splice_begin);
  for (auto& entry : appended ? empty_keys : file.keys) {
    if (entry.second > splice_begin) {
      entry.second = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(entry.second) + shift);
    }
  }
  if (new_line) {
    file.keys.emplace(key_lower, key_line);
    file.section_found = true;
    file.insert_at = splice_begin + insert.size();
    file.insert_needs_line_end = false;
  } else if (file.insert_at > splice_begin) {
    file.insert_at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(file.insert_at) + shift);
  }
  file.signature = now;
  return true;
}

}  // namespace quillon::platform

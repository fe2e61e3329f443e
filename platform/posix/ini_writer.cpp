// The host's INI writer, following WritePrivateProfileStringA as Windows
// does it: the file is edited in place, so comments, blank lines and other
// sections keep their bytes; the line it writes ends in CR LF.
#include "platform/ini_writer.h"

#include <array>
#include <cstddef>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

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

}  // namespace

bool WritePrivateProfileText(const std::wstring& section, const std::wstring& key,
                             const std::wstring& value, const std::wstring& path) {
  const std::string ansi_section(Trim(ToAnsi(section)));
  const std::string ansi_key(Trim(ToAnsi(key)));
  const std::string ansi_value = ToAnsi(value);

  const auto read = ReadWhole(path);
  if (!read) return false;
  const std::string_view content = *read;

  // Where the new text goes, and which bytes it replaces.
  std::size_t splice_begin = content.size();
  std::size_t splice_end = content.size();
  std::string insert;

  std::optional<Line> line = LineAt(content, 0);
  while (line) {
    const auto name = SectionOf(line->text);
    if (name && SameName(*name, ansi_section)) break;
    line = LineAt(content, line->next);
  }
  if (!line) {
    // A new section at the end of the file.
    if (!content.empty() && content.back() != '\n') insert = "\r\n";
    insert += "[" + ansi_section + "]\r\n" + ansi_key + "=" + ansi_value + "\r\n";
  } else {
    // After the section's last non-blank line, unless the key is there.
    std::size_t after_last = line->next;
    bool last_has_end = line->next > line->begin + line->text.size();
    bool replaced = false;
    for (line = LineAt(content, line->next); line && !SectionOf(line->text);
         line = LineAt(content, line->next)) {
      const auto name = KeyOf(line->text);
      if (name && SameName(*name, ansi_key)) {
        // The key keeps the spelling the file gave it; the line end stays.
        splice_begin = line->begin;
        splice_end = line->begin + line->text.size();
        insert = std::string(*name) + "=" + ansi_value;
        replaced = true;
        break;
      }
      if (!Trim(line->text).empty()) {
        after_last = line->next;
        last_has_end = line->next > line->begin + line->text.size();
      }
    }
    if (!replaced) {
      splice_begin = splice_end = after_last;
      insert = (last_has_end ? "" : "\r\n") + ansi_key + "=" + ansi_value + "\r\n";
    }
  }

  std::string out;
  out.reserve(content.size() + insert.size());
  out.append(content.substr(0, splice_begin));
  out.append(insert);
  out.append(content.substr(splice_end));
  return WriteFileBytes(path, out, WriteMode::Truncate);
}

}  // namespace quillon::platform

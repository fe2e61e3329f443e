/*
 * Parses registry export text and replays it into the in-memory registry. The text is first joined
 * into logical lines; a bracketed line then creates a key and makes it current for the value lines
 * after it, whose data is decoded to raw bytes plus a type. A foreign root, bad quoting or an
 * unknown data form throws, and what was imported before that point stays in the registry.
 */
#include "tests/support/reg_file.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace quillon::test {
namespace {

constexpr std::string_view kRootPrefix = "HKEY_LOCAL_MACHINE\\";

// The file's logical lines: a line that ends in a backslash goes on.
std::vector<std::string> LogicalLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string current;
  bool continued = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string line(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The indentation of a continuation line is dropped; for a blank one the search gives npos and
    // the whole line is erased.
    if (continued) line.erase(0, line.find_first_not_of(" \t"));
    current += line;
    // The "=" is looked for in the joined text, so the third piece of a long hex value still
    // continues, while a key or comment line without "=" that ends in a backslash stands alone.
    continued =
        !current.empty() && current.back() == '\\' && current.find('=') != std::string::npos;
    if (continued) {
      current.pop_back();
      continue;
    }
    lines.push_back(current);
    current.clear();
  }
  // Text that ends in the middle of a continuation still yields the pieces joined so far.
  if (!current.empty()) lines.push_back(current);
  return lines;
}

// A quoted string starting at text[pos]; pos ends after the closing quote.
std::string Quoted(const std::string& text, std::size_t& pos) {
  if (text[pos] != '"') throw std::runtime_error("reg file: quote expected: " + text);
  std::string result;
  for (++pos; pos < text.size(); ++pos) {
    if (text[pos] == '\\' && pos + 1 < text.size()) {
      result += text[++pos];
    } else if (text[pos] == '"') {
      ++pos;
      return result;
    } else {
      result += text[pos];
    }
  }
  throw std::runtime_error("reg file: unterminated string: " + text);
}

// Turns "01,ff" into two bytes. Empty items, such as one after a trailing comma, are skipped; an
// item that doesn't start as a hex number makes std::stoi throw.
std::string HexBytes(std::string_view list) {
  std::string bytes;
  while (!list.empty()) {
    const auto comma = list.find(',');
    std::string item(list.substr(0, comma));
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) bytes += static_cast<char>(std::stoi(item, nullptr, 16));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return bytes;
}

}  // namespace

void ImportRegFile(platform::MemoryRegistry& registry, std::string_view text) {
  std::string key;
  for (const std::string& line : LogicalLines(text)) {
    // Only the exact REGEDIT4 signature is skipped; another header line would reach Quoted and
    // throw.
    if (line.empty() || line[0] == ';' || line == "REGEDIT4") continue;
    if (line[0] == '[') {
      key = line.substr(1, line.find(']') - 1);
      if (key.rfind(kRootPrefix, 0) != 0) throw std::runtime_error("reg file: not HKLM: " + key);
      key.erase(0, kRootPrefix.size());
      // Created at once, so a key with no values below it exists too.
      registry.CreateKey(key);
      continue;
    }
    std::size_t pos = 0;
    std::string name;
    // "@" stands for the key's default value, whose name stays empty.
    if (line[0] == '@') {
      pos = 1;
    } else {
      name = Quoted(line, pos);
    }
    if (pos >= line.size() || line[pos] != '=') throw std::runtime_error("reg file: " + line);
    ++pos;
    const std::string data = line.substr(pos);
    if (!data.empty() && data[0] == '"') {
      std::size_t at = pos;
      // The terminating zero is stored as part of the data, as Windows programs normally write
      // REG_SZ.
      registry.SetValue(key, name, platform::kRegSz, Quoted(line, at) + '\0');
    } else if (data.rfind("dword:", 0) == 0) {
      const auto number = static_cast<std::uint32_t>(std::stoul(data.substr(6), nullptr, 16));
      std::string bytes;
      // Lowest byte first, as Windows stores a DWORD: dword:00000102 gives 02 01 00 00.
      for (int i = 0; i < 4; ++i) bytes += static_cast<char>((number >> (8 * i)) & 0xFF);
      registry.SetValue(key, name, platform::kRegDword, bytes);
    } else if (data.rfind("hex:", 0) == 0) {
      registry.SetValue(key, name, platform::kRegBinary, HexBytes(data.substr(4)));
    } else if (data.rfind("hex(", 0) == 0) {
      const auto close = data.find("):");
      // The type is hexadecimal too: in "hex(7):41,00" close is 5, so the type is "7" and the
      // bytes start at index 7.
      const auto type =
          static_cast<std::uint32_t>(std::stoul(data.substr(4, close - 4), nullptr, 16));
      registry.SetValue(key, name, type, HexBytes(data.substr(close + 2)));
    } else {
      throw std::runtime_error("reg file: unknown data: " + line);
    }
  }
}

}  // namespace quillon::test

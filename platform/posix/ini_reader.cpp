// The host's INI reader follows GetPrivateProfileStringW's reading rules, so
// settings files behave alike in both builds.
#include "platform/ini_reader.h"

#include <cwctype>
#include <memory>

#include "platform/files.h"
#include "platform/text.h"

namespace quillon::platform {
namespace {

// ReadBytes checks this before each read, so a key that lies past the limit reads as missing.
constexpr std::size_t kMaxIniBytes = 1 << 20;

std::wstring_view Trim(std::wstring_view text) {
  const auto blank = [](wchar_t ch) { return ch == L' ' || ch == L'\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A file that does not open gives no bytes, and a read that fails midway keeps what came before
// it.
std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  auto file = InputFile::Open(path);
  if (!file) return bytes;
  char buffer[4096];
  while (bytes.size() < kMaxIniBytes) {
    const auto got = file->Read(buffer, sizeof buffer);
    if (!got || *got == 0) break;
    bytes.append(buffer, *got);
  }
  return bytes;
}

}  // namespace

std::wstring ReadIniString(const std::wstring& path, std::wstring_view section,
                           std::wstring_view key) {
  // Every view below points into this string, so it must outlive them; the result is copied out on
  // return.
  const std::wstring text = FromAnsi(ReadBytes(path));
  std::wstring_view rest(text);
  bool in_section = false;
  while (!rest.empty()) {
    const auto end = rest.find_first_of(L"\r\n");
    std::wstring_view line = Trim(rest.substr(0, end));
    // Of a CR LF pair only the CR is dropped here; the LF then ends an empty line, which the loop
    // skips.
    rest = end == std::wstring_view::npos ? std::wstring_view{} : rest.substr(end + 1);
    if (line.empty() || line.front() == L';') continue;
    if (line.front() == L'[') {
      const auto close = line.find(L']');
      in_section =
          close != std::wstring_view::npos && SameName(Trim(line.substr(1, close - 1)), section);
      continue;
    }
    if (!in_section) continue;
    // The first equals sign splits the line, so a=b=c holds key a with value b=c.
    const auto equals = line.find(L'=');
    if (equals == std::wstring_view::npos || !SameName(Trim(line.substr(0, equals)), key)) {
      continue;
    }
    std::wstring_view value = Trim(line.substr(equals + 1));
    // The size test keeps a lone quote from counting as its own pair. One outer pair goes, and
    // blanks inside it stay.
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::wstring(value);
  }
  // A missing file, section or key gives the same empty text as a key with no value.
  return {};
}

}  // namespace quillon::platform

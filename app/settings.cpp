/*
 * Turns the text of the ini file into typed settings. ReadSettings starts from the defaults in
 * Settings and overwrites a field only when its text is usable: the parsers return nullopt for
 * malformed text, and ReadText skips an empty value. One bad key therefore leaves the others
 * untouched, and no error is reported.
 */
#include "app/settings.h"

#include <optional>
#include <string_view>

#include "platform/ini_reader.h"
#include "util/paths.h"

namespace quillon {
namespace {

constexpr std::wstring_view kSection = L"Settings";

std::wstring_view TrimBlanks(std::wstring_view text) {
  const auto blank = [](wchar_t ch) { return ch == L' ' || ch == L'\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Exactly two non-empty codes around one comma; anything else is malformed.
std::optional<std::array<std::wstring, 2>> ParseAccessCodes(std::wstring_view text) {
  // Splits at the first comma: "ab, cd" gives "ab" and "cd". "a,b,c" leaves "b,c" as the second
  // part, whose comma makes the whole value malformed.
  const auto comma = text.find(L',');
  if (comma == std::wstring_view::npos) return std::nullopt;
  const std::wstring_view first = TrimBlanks(text.substr(0, comma));
  const std::wstring_view second = TrimBlanks(text.substr(comma + 1));
  if (first.empty() || second.empty() || second.find(L',') != std::wstring_view::npos) {
    return std::nullopt;
  }
  return std::array<std::wstring, 2>{std::wstring(first), std::wstring(second)};
}

// Decimal digits only, 1..65535.
std::optional<std::uint16_t> ParsePort(std::wstring_view text) {
  text = TrimBlanks(text);
  // Five digits at most keep value within 99999, so the sum below cannot overflow. Leading zeros
  // count: "00080" is port 80, "000080" is refused.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (wchar_t ch : text) {
    if (ch < L'0' || ch > L'9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(ch - L'0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// The text is the lower-case word, in any case, blanks around allowed.
bool IsWord(std::wstring_view text, std::wstring_view word) {
  text = TrimBlanks(text);
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Folds A to Z only, whatever the user's locale. word is compared as it stands, so callers
    // must pass it in lower case.
    const wchar_t ch = text[i] >= L'A' && text[i] <= L'Z' ? text[i] - L'A' + L'a' : text[i];
    if (ch != word[i]) return false;
  }
  return true;
}

std::optional<RelayTls> ParseRelayTls(std::wstring_view text) {
  const auto is = [text](std::wstring_view word) { return IsWord(text, word); };
  if (is(L"auto")) return RelayTls::Auto;
  if (is(L"required")) return RelayTls::Required;
  if (is(L"implicit")) return RelayTls::Implicit;
  if (is(L"off")) return RelayTls::Off;
  return std::nullopt;
}

std::optional<SendFailure> ParseSendFailure(std::wstring_view text) {
  if (IsWord(text, L"offer")) return SendFailure::Offer;
  if (IsWord(text, L"end")) return SendFailure::End;
  return std::nullopt;
}

// An empty value keeps the default, so the file cannot blank a setting that has one. Unlike the
// parsed keys, the text is not passed through TrimBlanks.
void ReadText(const std::wstring& path, std::wstring_view key, std::wstring& target) {
  std::wstring value = platform::ReadIniString(path, kSection, key);
  if (!value.empty()) target = std::move(value);
}

}  // namespace

Settings ReadSettings(const std::wstring& ini_path) {
  Settings settings;
  if (auto codes = ParseAccessCodes(platform::ReadIniString(ini_path, kSection, L"AccessCodes"))) {
    settings.AccessCodes = std::move(*codes);
  }
  ReadText(ini_path, L"RelayHost", settings.RelayHost);
  if (auto port = ParsePort(platform::ReadIniString(ini_path, kSection, L"RelayPort"))) {
    settings.RelayPort = *port;
  }
  ReadText(ini_path, L"RelayUser", settings.RelayUser);
  ReadText(ini_path, L"RelayPassword", settings.RelayPassword);
  ReadText(ini_path, L"SupportMailbox", settings.SupportMailbox);
  ReadText(ini_path, L"BackupDbPassword", settings.BackupDbPassword);
  if (auto tls = ParseRelayTls(platform::ReadIniString(ini_path, kSection, L"RelayTls"))) {
    settings.RelayTls = *tls;
  }
  if (auto failure =
          ParseSendFailure(platform::ReadIniString(ini_path, kSection, L"SendFailure"))) {
    settings.SendFailure = *failure;
  }
  return settings;
}

const Settings& DeploymentSettings() {
  // A function-local static is initialised once, even with several threads calling; later edits of
  // the file take effect at the next start.
  static const Settings settings = ReadSettings(AppFolder() + L"Quillon.ini");
  return settings;
}

}  // namespace quillon

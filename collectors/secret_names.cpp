#include "collectors/secret_names.h"

#include <array>
#include <string>

namespace quillon {
namespace {

// Letter case folded for ASCII only: every mark is ASCII, and a lead or
// trail byte of a double-byte character never falls in 'A'..'Z' by accident
// in a way that could hide a mark.
char FoldAscii(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

constexpr std::array<std::string_view, 11> kSecretMarks = {
    "password", "passwd",  "pwd",        "secret",      "token",     "credential",
    "apikey",   "api_key", "privatekey", "private_key", "passphrase"};

}  // namespace

bool IsSecretName(std::string_view name) {
  std::string folded(name);
  for (char& ch : folded) ch = FoldAscii(ch);
  for (const std::string_view mark : kSecretMarks) {
    if (folded.find(mark) != std::string::npos) return true;
  }
  return false;
}

}  // namespace quillon

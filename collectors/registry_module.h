#pragma once
// Reading the backup client's registry: one string value with a default,
// and the text listing of a whole key tree for the support file.
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"
#include "platform/registry.h"

namespace quillon {

// The string value value_name of the key key_path below HKEY_LOCAL_MACHINE,
// or default_text when the key or the value cannot be read. The value's type
// is not examined: its bytes are taken as ANSI text, the last byte (the
// terminating NUL of an ordinary string) dropped and NULs removed.
std::wstring GetRegString(platform::Registry& registry, std::wstring_view key_path,
                          std::wstring_view value_name, std::wstring_view default_text);

// The text without its NUL characters, every other character kept in order.
std::wstring StripNulls(std::wstring_view text);

// The listing of the key at path below root and everything under it, as ANSI
// bytes, each line indented by at least indent spaces and ended with CR LF:
// per key its value lines ("> name = ..."), then per subkey its line
// ("name: default") and that subkey's own listing indented 4 more. Empty when
// the key cannot be opened. A key that cannot be opened or closed shows
// "Error opening key." or "Error closing key." and the listing goes on.
// A REG_SZ value or a subkey's default value whose name marks a secret
// (IsSecretName) shows "********" instead of its text (an empty one stays
// ""); masked receives the path of each, below root ("path\name", or
// "path\subkey\(Default)"), never its data.
std::string DumpRegKey(platform::Registry& registry, platform::Dialogs& dialogs,
                       platform::RootKey root, std::wstring_view path, int indent,
                       std::vector<std::string>* masked = nullptr);

}  // namespace quillon

#pragma once
// Host only: the database password that a Jet 4 file keeps in its header
// page, checked the way the engine checks it on open.
#include <string>
#include <string_view>

namespace quillon::platform {

// How many bytes of the file's start the check needs.
inline constexpr std::size_t kJetHeaderBytes = 0x98;

// True when a database with this header opens with the password. A file
// without a password opens with any password, as the engine ignores the
// password of the connect string then. A header that is not a Jet 4 file's
// (too short, another signature, a Jet 3 or ACE file) opens with none.
bool JetPasswordMatches(std::string_view header, std::wstring_view password);

// The password of a DAO connect string (";pwd=secret"): the text after
// "pwd=" (letter case ignored) up to the next ';'. Empty when absent.
std::wstring PasswordFromConnect(std::wstring_view connect);

}  // namespace quillon::platform

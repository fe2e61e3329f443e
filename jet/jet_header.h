#pragma once
// The database definition page (page 0) of a Jet file: which format it is,
// whether its pages are encrypted, and the database password, checked the
// way the engine checks it on open.
#include <string_view>

#include "jet/bytes.h"

namespace quillon::jet {

enum class HeaderCheck {
  Jet4,           // a Jet 4 file with plain pages that opens with the password
  WrongPassword,  // a Jet 4 file whose password is another one
  Unknown,        // not a Jet 4 file, or one with encrypted pages
};

// page0 is the file's first page (at least its first 0x98 bytes). A file
// without a password opens with any password, as the engine ignores the
// connect string's password then. Passwords are case-sensitive.
HeaderCheck CheckHeader(Bytes page0, std::wstring_view password);

}  // namespace quillon::jet

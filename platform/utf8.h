#pragma once
// UTF-8, the one codec for the text that leaves as UTF-8: zip entry names,
// the package's manifest, and on the host the file system and the console.
// Wide text is UTF-16 on Windows and UTF-32 on the host; both are read here.
#include <string>
#include <string_view>

namespace quillon::platform {

// A lone surrogate, or a value beyond U+10FFFF, becomes U+FFFD.
std::string ToUtf8(std::wstring_view text);
// A malformed or cut-off sequence becomes U+FFFD and decoding goes on with
// the next byte.
std::wstring FromUtf8(std::string_view bytes);

}  // namespace quillon::platform

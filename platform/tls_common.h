#pragma once
// What the two TLS session implementations share besides their interface.
#include <string_view>

namespace quillon::platform {

// Whether the first bytes a server sends in reply to a ClientHello can be
// TLS at all: a handshake or alert record of a TLS (3.x) version. A plain
// text greeting (an SMTP "220", say) fails at once instead of leaving the
// handshake waiting for a record that never completes.
bool StartsLikeTlsReply(std::string_view first_bytes);

// The detail given when it does not.
inline constexpr wchar_t kNotTlsDetail[] = L"the server did not answer in TLS";

}  // namespace quillon::platform

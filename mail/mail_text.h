#pragma once
// Small text rules shared by the SMTP conversation and the message builder.
#include <string>
#include <string_view>

namespace quillon {

// Leading and trailing spaces removed (spaces only, as the checks define blank).
std::wstring TrimSpaces(std::wstring_view text);

// CR and LF become spaces: no value may end a command or header line early
// and start a line of its own (an injected "RCPT TO", header or end of data).
std::wstring OneLine(std::wstring_view text);

}  // namespace quillon

#pragma once
// Which registry values hold secrets that must not leave the machine: a
// value whose name (or, for a key's default value, the key's name) contains
// one of the marks below, in any letter case. RegInfo.txt shows such a value
// as "********", so support sees that it is set but never what it is.
#include <string_view>

namespace quillon {

inline constexpr std::string_view kMaskedText = "********";

// name in the ANSI code page, as the registry's A entry points give it.
bool IsSecretName(std::string_view name);

}  // namespace quillon

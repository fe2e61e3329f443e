#pragma once
// Loads a REGEDIT4 file (the form `regedit /S` imports) into an in-memory
// registry, so host tests and Windows tests share the same fixtures. Keys
// are given below HKEY_LOCAL_MACHINE.
#include <string_view>

#include "tests/support/memory_registry.h"

namespace quillon::test {

void ImportRegFile(platform::MemoryRegistry& registry, std::string_view text);

}  // namespace quillon::test

#pragma once
// The version of the running system as the system itself reports it (not
// as a compatibility shim tells an old program), for the package's manifest.
#include <cstdint>
#include <string>

namespace quillon::platform {

struct SystemVersion {
  std::wstring name;  // "Windows" (or the host's kernel name)
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
  std::wstring service_pack;  // empty when none
  // This program is a 32-bit one running on 64-bit Windows (WOW64).
  bool wow64 = false;
};

SystemVersion RunningSystemVersion();

}  // namespace quillon::platform

/*
 * Reads the kernel's name and release through uname; if that call fails, the version is returned
 * as default-constructed.
 */
#include "platform/system_version.h"

#include <sys/utsname.h>

#include <cstdio>

namespace quillon::platform {

// The host's kernel: its name and release numbers ("6.1.0" gives 6, 1, 0).
SystemVersion RunningSystemVersion() {
  SystemVersion version;
  utsname names{};
  if (uname(&names) != 0) return version;
  for (const char* ch = names.sysname; *ch; ++ch) version.name += static_cast<wchar_t>(*ch);
  unsigned major = 0;
  unsigned minor = 0;
  unsigned build = 0;
  // One number is enough: "6.1-rc" gives 6, 1 and build 0, as parsing stops at the first mismatch.
  if (std::sscanf(names.release, "%u.%u.%u", &major, &minor, &build) >= 1) {
    version.major = major;
    version.minor = minor;
    version.build = build;
  }
  return version;
}

}  // namespace quillon::platform

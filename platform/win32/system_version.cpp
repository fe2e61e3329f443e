#include "platform/system_version.h"

#include <windows.h>

namespace quillon::platform {
namespace {

// GetVersionEx answers what the program's manifest declares it supports
// (Windows 8 for one that declares nothing); RtlGetVersion answers the
// truth. Both functions are looked up, so the exe imports nothing new.
using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
using IsWow64Process2Function = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, BOOL*);

template <typename Function>
Function Lookup(const wchar_t* module, const char* name) {
  const HMODULE handle = GetModuleHandleW(module);
  if (!handle) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

bool RunsUnderWow64() {
  // IsWow64Process2 (Windows 10 1511) also knows x86 on ARM64.
  if (const auto is_wow64_2 = Lookup<IsWow64Process2Function>(L"kernel32.dll", "IsWow64Process2")) {
    USHORT process = 0;
    USHORT native = 0;
    if (is_wow64_2(GetCurrentProcess(), &process, &native)) {
      return process != IMAGE_FILE_MACHINE_UNKNOWN;
    }
  }
  if (const auto is_wow64 = Lookup<IsWow64ProcessFunction>(L"kernel32.dll", "IsWow64Process")) {
    BOOL wow64 = FALSE;
    if (is_wow64(GetCurrentProcess(), &wow64)) return wow64 != FALSE;
  }
  return false;
}

}  // namespace

SystemVersion RunningSystemVersion() {
  SystemVersion version;
  version.name = L"Windows";
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (const auto rtl_get_version = Lookup<RtlGetVersionFunction>(L"ntdll.dll", "RtlGetVersion");
      rtl_get_version && rtl_get_version(&info) == 0) {
    version.major = info.dwMajorVersion;
    version.minor = info.dwMinorVersion;
    version.build = info.dwBuildNumber;
    version.service_pack = info.szCSDVersion;
  }
  version.wow64 = RunsUnderWow64();
  return version;
}

}  // namespace quillon::platform

// Started by the process-runner tests: prints a line to its standard output
// and one to its standard error, then writes "leaked" through the handle
// value given as its argument. The parent passes the value of an inheritable
// handle of its own; when the child did not inherit it, the write fails and
// the parent's file stays empty.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  DWORD put = 0;
  const char out[] = "probe out\r\n";
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out, sizeof out - 1, &put, nullptr);
  const char err[] = "probe err\r\n";
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), err, sizeof err - 1, &put, nullptr);
  if (argc > 1) {
    const auto value = static_cast<std::uintptr_t>(std::wcstoull(argv[1], nullptr, 10));
    const char leak[] = "leaked";
    WriteFile(reinterpret_cast<HANDLE>(value), leak, sizeof leak - 1, &put, nullptr);
  }
  return 0;
}

// Times DumpRegKey over HKEY_LOCAL_MACHINE\Software\Corvane of the real
// registry (the tree bench/registry_dump.sh imports). Prints the first and
// the best of the runs asked for (5 by default) in milliseconds and the dump's size.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "collectors/registry_module.h"

namespace {

class SilentDialogs final : public quillon::platform::Dialogs {
 public:
  void ShowMessage(std::wstring_view, quillon::platform::MessageIcon) override { ++count; }
  bool AskYesNo(std::wstring_view) override { return false; }
  int count = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  SilentDialogs dialogs;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  double best_ms = 1e300;
  double first_ms = 0;
  std::size_t bytes = 0;
  std::size_t lines = 0;
  for (int run = 0; run < runs; ++run) {
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    QueryPerformanceCounter(&start);
    const std::string dump =
        quillon::DumpRegKey(quillon::platform::SystemRegistry(), dialogs,
                            quillon::platform::RootKey::LocalMachine, L"Software\\Corvane", 4);
    QueryPerformanceCounter(&end);
    const double ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                      static_cast<double>(frequency.QuadPart);
    if (run == 0) first_ms = ms;
    if (ms < best_ms) best_ms = ms;
    bytes = dump.size();
    lines = 0;
    for (char ch : dump) lines += ch == '\n';
  }
  std::printf("dump first_ms=%.1f best_ms=%.1f bytes=%zu lines=%zu boxes=%d\n", first_ms, best_ms,
              bytes, lines, dialogs.count);
  return 0;
}

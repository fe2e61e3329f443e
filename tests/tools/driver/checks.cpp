/*
 * Failed checks are printed to stderr and added to one process-wide count. A failure does not stop
 * the case; main reads the count afterwards to choose the exit code.
 */
#include "tests/tools/driver/checks.h"

#include <cstdio>

#include "tests/tools/driver/window_access.h"

namespace quillon::driver {
namespace {

int g_failed_checks = 0;

}  // namespace

int FailedChecks() { return g_failed_checks; }

void CheckFailed(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  ++g_failed_checks;
}

void CheckText(const char* file, int line, const std::wstring& actual,
               const std::wstring& expected) {
  if (actual == expected) return;
  // The wide strings are compared in full and narrowed only for printing, so two texts that differ
  // outside ASCII can print alike.
  std::fprintf(stderr, "%s:%d: text \"%s\", expected \"%s\"\n", file, line, Narrow(actual).c_str(),
               Narrow(expected).c_str());
  ++g_failed_checks;
}

}  // namespace quillon::driver

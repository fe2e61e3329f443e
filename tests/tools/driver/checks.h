// The checks of a driver case: each failed one is printed with its place and
// counted; the case fails when the count is not zero.
#pragma once

#include <string>

namespace quillon::driver {

int FailedChecks();
void CheckFailed(const char* file, int line, const char* condition);
void CheckText(const char* file, int line, const std::wstring& actual,
               const std::wstring& expected);

}  // namespace quillon::driver

#define CHECK(condition)                                                              \
  do {                                                                                \
    if (!(condition)) ::quillon::driver::CheckFailed(__FILE__, __LINE__, #condition); \
  } while (0)

#define CHECK_TEXT(actual, expected) \
  ::quillon::driver::CheckText(__FILE__, __LINE__, (actual), (expected))

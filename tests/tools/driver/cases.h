// The cases the driver runs against a QuillonReport.exe it starts itself:
// quillon_driver <case> <path of QuillonReport.exe>, one ctest test each.
#pragma once

#include <string>

namespace quillon::driver {

// layout_cases.cpp
void Layouts(const std::wstring& exe);
// access_code_cases.cpp
void WrongCodes(const std::wstring& exe);
void Unlock(const std::wstring& exe);
void ConfiguredCodes(const std::wstring& exe);
// close_and_send_case.cpp
void CloseAndSend(const std::wstring& exe);
// start_up_cases.cpp
void IconFiles(const std::wstring& exe);
void SingleInstance(const std::wstring& exe);

}  // namespace quillon::driver

// Drives the real QuillonReport.exe from outside, through the Win32 API, and
// reads back what an X screenshot cannot show: control classes, texts,
// geometry, focus, message box texts and icons, exit codes. Either a case
// (cases.h) that starts the program itself, or a verb for a script that
// started it (script_verbs.h).
#include <cstdio>
#include <map>
#include <string>

#include "tests/tools/driver/cases.h"
#include "tests/tools/driver/checks.h"
#include "tests/tools/driver/script_verbs.h"
#include "tests/tools/driver/window_access.h"

int wmain(int argc, wchar_t** argv) {
  using namespace quillon::driver;
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: quillon_driver <case> <QuillonReport.exe> | locate <control> | "
                 "text <control> | outcome <seconds> | answer <yes|no> <seconds>\n");
    return 2;
  }
  const std::wstring which = argv[1];
  if (which == L"locate") return Locate(argv[2]);
  if (which == L"text") return ControlText(argv[2]);
  if (which == L"outcome") return Outcome(argv[2]);
  if (which == L"answer" && argc > 3) return Answer(argv[2], argv[3]);
  if (which == L"settle") return Settle(argv[2]);
  if (which == L"shown" && argc > 3) return WaitShown(argv[2], argv[3]);
  const std::map<std::wstring, void (*)(const std::wstring&)> cases = {
      {L"layouts", &Layouts},
      {L"wrong_codes", &WrongCodes},
      {L"unlock", &Unlock},
      {L"close_and_send", &CloseAndSend},
      {L"configured_codes", &ConfiguredCodes},
      {L"icon_files", &IconFiles},
      {L"single_instance", &SingleInstance},
  };
  const auto found = cases.find(which);
  if (found == cases.end()) {
    std::fprintf(stderr, "unknown case\n");
    return 2;
  }
  found->second(argv[2]);
  std::printf("%s: %d failed checks\n", Narrow(which).c_str(), FailedChecks());
  return FailedChecks() == 0 ? 0 : 1;
}

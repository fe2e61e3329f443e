// Command-line driver for the zip benchmark (bench/run-zip):
//   zip_tool ARCHIVE FILE...   packs the files as the report run does
// Exits with the component's result code.
#include <cstdio>
#include <string>

#include "platform/posix/native_path.h"
#include "zip/zip_component.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s ARCHIVE FILE...\n", argv[0]);
    return 2;
  }
  quillon::ZipComponent xc;
  xc.SetOptions(quillon::ZipOptions{});
  for (int i = 2; i < argc; ++i) xc.AddFile(quillon::platform::FromUtf8(argv[i]));
  xc.SetArchivePath(quillon::platform::FromUtf8(argv[1]));
  return static_cast<int>(xc.MakeArchive());
}

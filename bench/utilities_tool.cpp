// Command-line driver for the utility benchmarks (bench/run-utilities):
//   utilities_tool base64 FILE   writes EncodeFile's text to standard output
//   utilities_tool md5 FILE      prints the MD5 of the file's bytes
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/text.h"
#include "util/base64.h"
#include "util/md5.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s base64|md5 FILE\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  std::wstring path;
  for (const char* p = argv[2]; *p != '\0'; ++p) path += static_cast<wchar_t>(*p);
  if (mode == "base64") {
    const std::string text = quillon::Base64().EncodeFile(path);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return text.empty() ? 1 : 0;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::wstring text = quillon::platform::FromAnsi(bytes.str());
  quillon::clsMD5 md5;
  std::printf("%s\n", md5.DigestStrToHexStr(text).c_str());
  return 0;
}

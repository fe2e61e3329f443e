#pragma once
// Reads a zip archive back the way an extractor would, to prove it before
// it is mailed: the end record and the central directory, then every entry's
// local header and data, inflated, with its CRC-32 and size checked against
// the directory. A writer fault, a full disk or a program that touched the
// file shows here instead of at the support desk.
#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

struct ZipReadBackEntry {
  std::wstring name;  // as recorded (UTF-8 names decoded)
  std::uint64_t size = 0;
  std::string sha256;  // lower-case hex of the entry's bytes
};

struct ZipReadBack {
  bool ok = false;
  // When not ok: what is wrong, in plain words for diag.log.
  std::wstring problem;
  std::vector<ZipReadBackEntry> entries;  // in directory order
};

ZipReadBack ReadBackZip(const std::wstring& path);

}  // namespace quillon

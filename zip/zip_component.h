#pragma once
// The window's zip component `xc`: collects the files of one support
// package and writes them as one zip archive. Used in this order: set the
// options, add the files, set the archive path, make the archive, read its
// result code.
#include <functional>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "zip/zip_writer.h"

namespace quillon {

// Result codes of MakeArchive. Fixed: they are logged as "Zip err: " + code
// and support staff read them there.
enum class ZipResult : int {
  Ok = 0,                // the archive holds every added file
  NothingToAdd = 1,      // no file was added; no archive is written
  CannotCreate = 2,      // no path, or the archive cannot be created or replaced
  InputUnreadable = 3,   // an added file could not be opened or read
  WriteFailed = 4,       // writing the archive failed (disk full)
  CompressionFailed = 5  // the compressor refused (out of memory)
};

// An entry made in memory, packed after the files.
struct ZipMemoryEntry {
  std::wstring name;
  std::string bytes;
  DateTime when;
};
using PackedEntries = std::vector<ZipWriter::PackedEntry>;
// Runs once the added files are packed, with what was packed of them; the
// entries it returns go in after them (a list of the archive's contents can
// so describe the bytes really packed).
using ArchiveEpilogue = std::function<std::vector<ZipMemoryEntry>(const PackedEntries&)>;

struct ZipOptions {
  // zlib's level; 6 is Info-ZIP's default balance of size and speed.
  int compression_level = 6;
};

class ZipComponent {
 public:
  // Starts a new set of files with these options.
  void SetOptions(const ZipOptions& options);
  // Adds the file at path to the set. An empty path adds nothing. The entry
  // is named by the file name alone (no drive, folder or ".."); a file whose
  // name is already in the set (letter case ignored) is stored once, the
  // first one handed over: one file can be reached through several lists.
  void AddFile(const std::wstring& path);
  void SetArchivePath(const std::wstring& path);
  // Writes the archive: first to a temporary file beside it, which then
  // replaces the file at the archive path, so an old archive is never
  // appended to and a failed run leaves no half archive. The result is Ok
  // exactly when the archive holds every added file (and every entry of the
  // epilogue).
  ZipResult MakeArchive(const ArchiveEpilogue& epilogue = {});

  // The files that will be packed, in order (for the caller's own checks).
  const std::vector<std::wstring>& files() const { return files_; }
  // What the last MakeArchive packed, in order, the epilogue's entries last.
  const PackedEntries& packed() const { return packed_; }

 private:
  ZipOptions options_;
  std::vector<std::wstring> files_;
  std::vector<std::wstring> names_folded_;
  std::wstring archive_path_;
  PackedEntries packed_;
};

}  // namespace quillon

#pragma once
// Files as the tool uses them. Paths are the system's wide paths with
// backslashes (the host layer maps them to UTF-8 and '/').
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"

namespace quillon::platform {

// The folder of the running executable, without a trailing backslash.
std::wstring ExecutableFolder();

// An ordinary file: it exists and is not a folder.
bool FileExists(const std::wstring& path);
std::optional<std::uint64_t> FileSize(const std::wstring& path);
// Deletes an ordinary file without force: a read-only file stays.
bool DeleteFileNoForce(const std::wstring& path);

enum class WriteMode { Truncate, Append };
// Opens, writes the bytes, closes. Creates the file when it is missing.
bool WriteFileBytes(const std::wstring& path, std::string_view bytes, WriteMode mode);
// Moves a file over another one, replacing it.
bool MoveFileReplace(const std::wstring& from, const std::wstring& to);
enum class CopyOutcome { Copied, NameTaken, Failed };
struct CopyResult {
  CopyOutcome outcome = CopyOutcome::Failed;
  std::wstring description;  // the system's text when it failed
};
// Copies a file to a new name; a file already there is never replaced
// (NameTaken). A failed copy leaves no part of the new file behind.
CopyResult CopyFileNoReplace(const std::wstring& from, const std::wstring& to);
// The file's last-write time in local time.
std::optional<DateTime> FileLastWriteLocal(const std::wstring& path);

// Names of the ordinary files (not folders, not hidden or system files) in
// folder that match the wildcard pattern, letter case ignored, in the order
// the file system lists them.
std::vector<std::wstring> ListFiles(const std::wstring& folder, const std::wstring& pattern);

// A failed file operation as the system reports it: its error number and text.
struct FileError {
  std::int32_t number = 0;
  std::wstring description;
};

// A file opened for reading with read, write and delete sharing, so files
// that others hold open (a client writing its logs) can still be read.
class InputFile {
 public:
  static std::unique_ptr<InputFile> Open(const std::wstring& path);
  virtual ~InputFile() = default;
  // Reads up to size bytes: the count read (0 at the end), or nothing on error.
  virtual std::optional<std::size_t> Read(char* buffer, std::size_t size) = 0;
  // Reads up to size bytes from an absolute offset: the count read (less
  // than size only at the end), or nothing on error. Where Read goes on
  // afterwards is unspecified; a reader uses one of the two.
  virtual std::optional<std::size_t> ReadAt(std::uint64_t offset, char* buffer,
                                            std::size_t size) = 0;
  virtual std::optional<std::uint64_t> Size() const = 0;
  // Why the last Read or ReadAt gave nothing.
  virtual FileError LastError() const = 0;
};

// The system's error for a file that ends before the size it had when it was
// opened (it was cut short while being read).
FileError EndOfFileError();

// While it lives, the files this process opens are the real ones, not a
// copy that Windows keeps in the user's VirtualStore for a virtualised
// program (it switches the process's file virtualisation off, and back on
// when it goes). Nothing to do where there is no virtualisation; a failed
// switch is ignored.
class RealFilesScope {
 public:
  RealFilesScope();
  ~RealFilesScope();
  RealFilesScope(const RealFilesScope&) = delete;
  RealFilesScope& operator=(const RealFilesScope&) = delete;

 private:
  // Only the Windows side has virtualisation to switch.
  [[maybe_unused]] bool switched_off_ = false;
};

// A file written from start to end, with the few seeks an archive writer
// needs to patch headers in place. Not shared for writing.
class OutputFile {
 public:
  // Creates the file, truncating one that is there; nothing on failure.
  static std::unique_ptr<OutputFile> Create(const std::wstring& path);
  virtual ~OutputFile() = default;
  virtual bool Write(const char* data, std::size_t size) = 0;
  // Moves to an absolute offset.
  virtual bool Seek(std::uint64_t offset) = 0;
  // Ends the file at the current offset.
  virtual bool Truncate() = 0;
  // Closes the file; false when the close (the last flush) failed.
  virtual bool Close() = 0;
};

}  // namespace quillon::platform

/*
 * Implements file access on Win32 calls: whole-file helpers that work by path, and open files for
 * reading or writing in pieces. InputFile::Open and OutputFile::Create wrap a fresh handle in an
 * object that owns it through UniqueHandle. Transfers are cut to 1 GiB, because a Win32 count is a
 * DWORD and a larger size_t could lose its upper bits. Failures come back as false, nullopt or
 * null, and input files also keep the code of their last failed read.
 */
#include "platform/files.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/system_error.h"
#include "platform/win32/unique_handle.h"

namespace quillon::platform {
namespace {

class WindowsInputFile final : public InputFile {
 public:
  explicit WindowsInputFile(HANDLE handle) : file_(handle) {}
  // May return fewer bytes than asked for; 0 is the end of the file and nullopt a failure.
  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(file_.get(), buffer, want, &got, nullptr)) {
      error_ = GetLastError();
      return std::nullopt;
    }
    return static_cast<std::size_t>(got);
  }
  // Repeats until size bytes are in or the file ends, so a short count means the end was reached.
  // The handle is synchronous, so this also moves the file position that Read goes on from.
  std::optional<std::size_t> ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      OVERLAPPED at{};
      const std::uint64_t where = offset + done;
      // The 64-bit offset travels in two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
      at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
      at.OffsetHigh = static_cast<DWORD>(where >> 32);
      DWORD got = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
      if (!ReadFile(file_.get(), buffer + done, want, &got, &at)) {
        // With an OVERLAPPED offset, reading at or past the end fails with this code instead of
        // succeeding with 0 bytes; it is no error here.
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        error_ = GetLastError();
        return std::nullopt;
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }
  std::optional<std::uint64_t> Size() const override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_.get(), &size)) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
  }
  FileError LastError() const override {
    return {static_cast<std::int32_t>(error_), DescribeSystemError(error_)};
  }

 private:
  UniqueHandle file_;
  DWORD error_ = 0;
};

class WindowsOutputFile final : public OutputFile {
 public:
  explicit WindowsOutputFile(HANDLE handle) : handle_(handle) {}

  // On false, part of the data may already be in the file.
  bool Write(const char* data, std::size_t size) override {
    while (size > 0) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      DWORD put = 0;
      // A success that wrote 0 bytes counts as failure, or the loop would never end.
      if (!WriteFile(handle_.get(), data, chunk, &put, nullptr) || put == 0) return false;
      data += put;
      size -= put;
    }
    return true;
  }
  bool Seek(std::uint64_t offset) override {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle_.get(), to, nullptr, FILE_BEGIN) != 0;
  }
  // Cuts or extends the file at the current position, so Seek comes first: Seek(100) and then
  // Truncate leave 100 bytes.
  bool Truncate() override { return SetEndOfFile(handle_.get()) != 0; }
  // Reports a failed close to the caller, which the destructor could not do; without a valid
  // handle the answer is false.
  bool Close() override { return handle_.valid() && handle_.reset(); }

 private:
  UniqueHandle handle_;
};

}  // namespace

std::wstring ExecutableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return L".";
    // A path that does not fit is cut and n equals the buffer size, so only a smaller n is a whole
    // path. Otherwise the buffer doubles, from 260 to 520 and so on.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto last = path.rfind(L'\\');
  return last == std::wstring::npos ? L"." : path.substr(0, last);
}

// False for a folder, and also when the attributes cannot be read.
bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<std::uint64_t> FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
  // The cast comes before the shift, which would not fit in 32 bits: high 1 and low 5 give
  // 4294967301.
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool DeleteFileNoForce(const std::wstring& path) {
  // DeleteFileW refuses read-only files, which is what "without force" means.
  return DeleteFileW(path.c_str()) != 0;
}

// Empty bytes still create the file, and in the other mode than Append still empty an old one. A
// failure midway leaves what was written so far.
bool WriteFileBytes(const std::wstring& path, std::string_view bytes, WriteMode mode) {
  // With FILE_APPEND_DATA alone the system puts each write at the end of the file, so no seek is
  // needed.
  const DWORD access = mode == WriteMode::Append ? FILE_APPEND_DATA : GENERIC_WRITE;
  const DWORD disposition = mode == WriteMode::Append ? OPEN_ALWAYS : CREATE_ALWAYS;
  UniqueHandle file(CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(file.get(), bytes.data() + done, chunk, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

bool MoveFileReplace(const std::wstring& from, const std::wstring& to) {
  // Windows refuses to replace a read-only file (access denied); Wine 8
  // replaces it. Refuse here too, so both behave as Windows.
  const DWORD target = GetFileAttributesW(to.c_str());
  if (target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_READONLY) != 0) {
    // Set by hand so that a caller asking GetLastError finds the same reason Windows would give.
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of turning into a copy.
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

CopyResult CopyFileNoReplace(const std::wstring& from, const std::wstring& to) {
  // bFailIfExists: the name is taken by the system, never another file replaced.
  if (CopyFileW(from.c_str(), to.c_str(), TRUE)) return {CopyOutcome::Copied, {}};
  // Taken at once, before another system call can overwrite it. A taken name is kept apart from
  // real failures, so the caller can choose another name.
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
    return {CopyOutcome::NameTaken, {}};
  }
  return {CopyOutcome::Failed, DescribeSystemError(error)};
}

std::optional<DateTime> FileLastWriteLocal(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  if (!FileTimeToSystemTime(&data.ftLastWriteTime, &utc)) return std::nullopt;
  // Applies the daylight-saving rule for the file's own date, not today's, so a summer file shows
  // the same hour in winter. The null argument means the current time zone.
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return std::nullopt;
  return DateTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

// Returns bare names without the folder, in the order the file system gives them. An empty folder
// searches the current directory.
std::vector<std::wstring> ListFiles(const std::wstring& folder, const std::wstring& pattern) {
  std::vector<std::wstring> names;
  std::wstring query = folder;
  if (!query.empty() && query.back() != L'\\') query += L'\\';
  query += pattern;
  WIN32_FIND_DATAW data{};
  HANDLE find =
      FindFirstFileExW(query.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  // No match and an unreadable folder look the same to the caller: an empty list.
  if (find == INVALID_HANDLE_VALUE) return names;
  constexpr DWORD kSkipped =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  // The first entry came with FindFirstFileExW, so it is tested before FindNextFileW overwrites
  // data.
  do {
    if ((data.dwFileAttributes & kSkipped) == 0) names.emplace_back(data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

// Built from the constant, since reaching the end is no failure to Read or ReadAt and leaves
// nothing in LastError.
FileError EndOfFileError() { return {ERROR_HANDLE_EOF, DescribeSystemError(ERROR_HANDLE_EOF)}; }

std::unique_ptr<InputFile> InputFile::Open(const std::wstring& path) {
  // Sharing everything lets other programs write, rename or delete the file while it is open, so
  // its size may change between reads. The sequential flag is only a caching hint.
  HANDLE handle = CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WindowsInputFile>(handle);
}

// An existing file is emptied at once, before anything is written. Others may read it while it is
// open, but not write or delete it.
std::unique_ptr<OutputFile> OutputFile::Create(const std::wstring& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so a null test would let it
  // through.
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WindowsOutputFile>(handle);
}

}  // namespace quillon::platform

/*
 * Implements the file interface with POSIX calls. Paths from callers go through NativePath just
 * before each system call, and names and folders handed back are converted from UTF-8.
 * InputFile::Open and OutputFile::Create return objects that own a descriptor for their lifetime,
 * while the free functions open and close theirs within one call. Reads and writes interrupted by
 * a signal (EINTR) are retried, and short writes are continued until all bytes are out.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/posix/native_path.h"
#include "platform/text.h"

namespace quillon::platform {
namespace {

// Takes an errno value, which the caller must pick up before another system call can change it.
FileError Describe(int number) { return {number, FromAnsi(std::strerror(number))}; }

class HostInputFile final : public InputFile {
 public:
  // Takes over the descriptor; the destructor closes it, and copying is disabled so that it is
  // closed once.
  explicit HostInputFile(int fd) : fd_(fd) {}
  ~HostInputFile() override { ::close(fd_); }
  HostInputFile(const HostInputFile&) = delete;
  HostInputFile& operator=(const HostInputFile&) = delete;

  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, size);
      // A short count is passed on as it is; only 0 means the end of the file.
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) {
        error_ = errno;
        return std::nullopt;
      }
    }
  }
  std::optional<std::size_t> ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    std::size_t done = 0;
    // Loops so that a count below size does mean the end: 100 bytes asked at offset 50 of a
    // 120-byte file give 70, then 0, and 70 is returned.
    while (done < size) {
      const ssize_t got =
          ::pread(fd_, buffer + done, size - done, static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        // Bytes already read in earlier rounds are not reported when a later round fails.
        return std::nullopt;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }
  std::optional<std::uint64_t> Size() const override {
    struct stat st {};
    // Asks the open descriptor, so the answer is the size now, even if the path has since been
    // renamed or replaced.
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }
  FileError LastError() const override { return Describe(error_); }

 private:
  int fd_;
  // A later successful read does not reset this, so it has meaning only right after a read gave
  // nothing.
  int error_ = 0;
};

class HostOutputFile final : public OutputFile {
 public:
  explicit HostOutputFile(int fd) : fd_(fd) {}
  ~HostOutputFile() override {
    // A close failure is lost here; a caller that must know the data went out calls Close() first.
    if (fd_ >= 0) ::close(fd_);
  }
  HostOutputFile(const HostOutputFile&) = delete;
  HostOutputFile& operator=(const HostOutputFile&) = delete;

  bool Write(const char* data, std::size_t size) override {
    while (size > 0) {
      const ssize_t put = ::write(fd_, data, size);
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // write() may accept only part of the data, so the rest is sent in the next round. After a
      // failure, part of it may already be in the file.
      data += put;
      size -= static_cast<std::size_t>(put);
    }
    return true;
  }
  bool Seek(std::uint64_t offset) override {
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
  }
  bool Truncate() override {
    // Seeking by 0 from the current position just reads the offset.
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    return here >= 0 && ::ftruncate(fd_, here) == 0;
  }
  bool Close() override {
    const int fd = fd_;
    // Cleared before closing, so the destructor cannot close the same number again after it was
    // given to another file. A second Close() returns false.
    fd_ = -1;
    return fd >= 0 && ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Fills st for the caller's further checks. stat() follows symbolic links, so a link to an
// ordinary file counts as one.
bool StatRegular(const std::wstring& path, struct stat& st) {
  return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::wstring ExecutableFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return L".";
  // readlink() adds no terminating zero, so the string is built from the returned length.
  std::string path(buffer, static_cast<std::size_t>(n));
  // Drops the last slash and the name: /opt/app/tool ends up as \opt\app.
  path.erase(path.rfind('/'));
  std::wstring folder = FromUtf8(path);
  for (wchar_t& ch : folder) {
    if (ch == L'/') ch = L'\\';
  }
  return folder;
}

bool FileExists(const std::wstring& path) {
  struct stat st {};
  return StatRegular(path, st);
}

std::optional<std::uint64_t> FileSize(const std::wstring& path) {
  struct stat st {};
  if (!StatRegular(path, st)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool DeleteFileNoForce(const std::wstring& path) {
  struct stat st {};
  if (!StatRegular(path, st)) return false;
  // A file without write permission stands for a read-only file.
  if ((st.st_mode & S_IWUSR) == 0) return false;
  // unlink() needs write permission on the folder, not on the file, so only the test above keeps a
  // read-only file.
  return ::unlink(NativePath(path).c_str()) == 0;
}

bool WriteFileBytes(const std::wstring& path, std::string_view bytes, WriteMode mode) {
  // Truncation happens at the open, so the old contents are gone even if a later write fails.
  const int flags = O_WRONLY | O_CREAT | (mode == WriteMode::Append ? O_APPEND : O_TRUNC);
  const int fd = ::open(NativePath(path).c_str(), flags, 0644);
  if (fd < 0) return false;
  bool ok = true;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  // The close comes first in the condition so that it runs after a failed write too; success needs
  // both.
  return ::close(fd) == 0 && ok;
}

bool MoveFileReplace(const std::wstring& from, const std::wstring& to) {
  // Windows refuses to replace a read-only file; a file without write
  // permission stands for one here, as in DeleteFileNoForce.
  struct stat st {};
  // When the target does not exist, stat() fails and the move goes ahead.
  if (::stat(NativePath(to).c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0) return false;
  // rename() replaces the target in one step, but it fails when the two paths are on different
  // file systems.
  return std::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

CopyResult CopyFileNoReplace(const std::wstring& from, const std::wstring& to) {
  const int in = ::open(NativePath(from).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return {CopyOutcome::Failed, Describe(errno).description};
  // O_EXCL: the name is taken atomically, never another file replaced.
  const int out =
      ::open(NativePath(to).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (out < 0) {
    // Saved at once, because the close that follows may change errno.
    const int error = errno;
    ::close(in);
    if (error == EEXIST) return {CopyOutcome::NameTaken, {}};
    return {CopyOutcome::Failed, Describe(error).description};
  }
  int error = 0;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) error = errno;
      break;
    }
    // Writes out the whole block before the next read; an error ends this loop and then the outer
    // one.
    for (ssize_t done = 0; done < got && error == 0;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0)
        error = errno;
      else
        done += put;
    }
    if (error != 0) break;
  }
  ::close(in);
  // A delayed write error can surface at the close, so it counts as a failed copy unless an
  // earlier error is already held.
  if (::close(out) != 0 && error == 0) error = errno;
  // Beyond this point the partial copy is deleted. It is this call's own file, since an existing
  // one has already led to NameTaken.
  if (error == 0) return {CopyOutcome::Copied, {}};
  ::unlink(NativePath(to).c_str());
  return {CopyOutcome::Failed, Describe(error).description};
}

std::optional<DateTime> FileLastWriteLocal(const std::wstring& path) {
  struct stat st {};
  if (::stat(NativePath(path).c_str(), &st) != 0) return std::nullopt;
  std::tm tm{};
  const std::time_t when = st.st_mtime;
  if (localtime_r(&when, &tm) == nullptr) return std::nullopt;
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// A folder that cannot be opened gives an empty list, the same as one without matches.
std::vector<std::wstring> ListFiles(const std::wstring& folder, const std::wstring& pattern) {
  std::vector<std::wstring> names;
  std::string native_folder = NativePath(folder);
  // An empty folder path means the current folder; without this, the paths joined below would
  // start at the root.
  if (native_folder.empty()) native_folder = ".";
  DIR* dir = ::opendir(native_folder.c_str());
  if (dir == nullptr) return names;
  const std::string native_pattern = ToUtf8(pattern);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Dot files stand for hidden files on the host.
    if (name.empty() || name[0] == '.') continue;
    if (::fnmatch(native_pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
    struct stat st {};
    // Entries are bare names, so the folder is put in front. A file that vanished since it was
    // listed is skipped, like a folder.
    if (::stat((native_folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(FromUtf8(name));
  }
  ::closedir(dir);
  return names;
}

// Reading past the end sets no errno, so a fixed error number supplies the text.
FileError EndOfFileError() { return Describe(ENODATA); }

std::unique_ptr<InputFile> InputFile::Open(const std::wstring& path) {
  const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // A folder can be opened read-only, so the type is checked on the descriptor, which is also the
  // very file that will be read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<HostInputFile>(fd);
}

// The host has no file virtualisation.
RealFilesScope::RealFilesScope() = default;
RealFilesScope::~RealFilesScope() = default;

std::unique_ptr<OutputFile> OutputFile::Create(const std::wstring& path) {
  // An existing file loses its contents here, before the first Write.
  const int fd = ::open(NativePath(path).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  return std::make_unique<HostOutputFile>(fd);
}

}  // namespace quillon::platform

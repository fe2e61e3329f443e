// The host's INI writer, following WritePrivateProfileStringA as Windows
// does it: the file is edited in place, so comments, blank lines and other
// sections keep their bytes; the line it writes ends in CR LF.
#include "platform/ini_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/posix/native_path.h"
#include "platform/text.h"

namespace quillon::platform {
namespace {

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Lower case of the Windows-1252 letters, byte for byte.
constexpr std::array<unsigned char, 256> MakeLowerTable() {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  for (int i = 'A'; i <= 'Z'; ++i) table[i] = static_cast<unsigned char>(i + 32);
  for (int i = 0xC0; i <= 0xDE; ++i) {
    if (i != 0xD7) table[i] = static_cast<unsigned char>(i + 32);
  }
  table[0x8A] = 0x9A;  // Š
  table[0x8C] = 0x9C;  // Œ
  table[0x8E] = 0x9E;  // Ž
  table[0x9F] = 0xFF;  // Ÿ
  return table;
}
constexpr auto kLower = MakeLowerTable();

// Windows compares section and key names without regard to letter case.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (kLower[static_cast<unsigned char>(a[i])] != kLower[static_cast<unsigned char>(b[i])]) {
      return false;
    }
  }
  return true;
}

// The section a line opens, or nothing when it is no section line.
std::optional<std::string_view> SectionOf(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
  const auto close = trimmed.find(']');
  return Trim(
      trimmed.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

// The key a line holds, or nothing for comments, blank and other lines.
std::optional<std::string_view> KeyOf(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
  const auto equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return Trim(trimmed.substr(0, equals));
}

// One line of the file: its text without the line end, and where the next
// line starts.
struct Line {
  std::string_view text;
  std::size_t begin;
  std::size_t next;
};

std::optional<Line> LineAt(std::string_view content, std::size_t begin) {
  if (begin >= content.size()) return std::nullopt;
  auto end = content.find('\n', begin);
  const std::size_t next = end == std::string_view::npos ? content.size() : end + 1;
  if (end == std::string_view::npos) end = content.size();
  std::string_view text = content.substr(begin, end - begin);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return Line{text, begin, next};
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& ch : lower) ch = static_cast<char>(kLower[static_cast<unsigned char>(ch)]);
  return lower;
}

// An open file descriptor, closed when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// What the writer knows of the file it wrote last, so a run of keys into
// one file (the schedule export writes thousands) costs one write each
// instead of reading and searching the whole file again: the file stays
// open (until another file is written or the program ends), its bytes and
// the section written last are kept here.
struct KnownFile {
  std::wstring path;  // as the caller spelt it
  Descriptor file;
  // The file's state right after this writer's last write; what is known
  // is trusted only while the open file still shows exactly this.
  struct stat signature {};
  std::string content;
  std::string section;  // as written; nothing known of a section while !section_indexed
  bool section_indexed = false;
  bool section_found = false;
  std::size_t insert_at = 0;  // after the section's last non-blank line
  bool insert_needs_line_end = false;
  std::unordered_map<std::string, std::size_t> keys;  // lower case -> line start
};

KnownFile& Remembered() {
  static KnownFile known;
  return known;
}

// A write by another program changes the size or the times, which carry
// nanoseconds; a delete or a replacement by rename drops the open file's
// link count; a chmod changes its mode; a rename changes its ctime (to a
// new value even right after a look at it where the kernel keeps fine
// times, as Linux does from 6.13). A look at the open file is half the
// price of a path lookup for every key; a rename of a folder above the file
// is the one change it does not see.
bool SameSignature(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_nlink == b.st_nlink &&
         a.st_mode == b.st_mode && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool StillKnown(const KnownFile& known, const std::wstring& path) {
  if (!known.file.valid() || known.path != path) return false;
  struct stat now {};
  return ::fstat(known.file.get(), &now) == 0 && SameSignature(now, known.signature);
}

// Opens the file (creating it when missing) and reads all of it.
std::optional<KnownFile> Load(const std::wstring& path) {
  KnownFile known;
  known.path = path;
  known.file = Descriptor(::open(NativePath(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!known.file.valid()) return std::nullopt;
  struct stat st {};
  if (::fstat(known.file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // A file without write permission stands for a read-only file, which
  // Windows does not write even for an administrator.
  if ((st.st_mode & S_IWUSR) == 0) return std::nullopt;
  known.content.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  for (;;) {
    if (done == known.content.size()) known.content.resize(done + 4096);
    const ssize_t got = ::pread(known.file.get(), known.content.data() + done,
                                known.content.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  known.content.resize(done);
  return known;
}

bool WriteAt(int fd, std::string_view bytes, std::size_t offset) {
  while (!bytes.empty()) {
    const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
    offset += static_cast<std::size_t>(put);
  }
  return true;
}

// Finds the section and its keys in the content.
void IndexSection(KnownFile& known, std::string_view section) {
  const std::string_view content = known.content;
  known.section = section;
  known.section_indexed = true;
  known.section_found = false;
  known.keys.clear();
  std::optional<Line> line = LineAt(content, 0);
  while (line) {
    const auto name = SectionOf(line->text);
    if (name && SameName(*name, section)) break;
    line = LineAt(content, line->next);
  }
  if (!line) return;
  known.section_found = true;
  known.insert_at = line->next;
  known.insert_needs_line_end = line->next == line->begin + line->text.size();
  for (line = LineAt(content, line->next); line && !SectionOf(line->text);
       line = LineAt(content, line->next)) {
    const auto name = KeyOf(line->text);
    // The first of two equal keys is the one Windows reads and replaces.
    if (name) known.keys.emplace(Lower(*name), line->begin);
    if (!Trim(line->text).empty()) {
      known.insert_at = line->next;
      known.insert_needs_line_end = line->next == line->begin + line->text.size();
    }
  }
}

}  // namespace

bool WritePrivateProfileText(const std::wstring& section, const std::wstring& key,
                             const std::wstring& value, const std::wstring& path) {
  const std::string ansi_section(Trim(ToAnsi(section)));
  const std::string ansi_key(Trim(ToAnsi(key)));
  const std::string ansi_value = ToAnsi(value);

  KnownFile& known = Remembered();
  if (!StillKnown(known, path)) {
    auto loaded = Load(path);
    if (!loaded) {
      known = KnownFile{};
      return false;
    }
    known = std::move(*loaded);
  }
  if (!known.section_indexed || !SameName(known.section, ansi_section)) {
    IndexSection(known, ansi_section);
  }

  // Where the new text goes and which bytes it replaces.
  std::size_t splice_begin = known.content.size();
  std::size_t splice_end = splice_begin;
  std::string insert;
  std::string key_lower = Lower(ansi_key);
  const auto existing = known.keys.find(key_lower);
  if (!known.section_found) {
    if (!known.content.empty() && known.content.back() != '\n') insert = "\r\n";
    insert += "[" + ansi_section + "]\r\n";
  } else if (existing != known.keys.end()) {
    // The key keeps the spelling the file gave it; its line end stays.
    const Line line = *LineAt(known.content, existing->second);
    const auto name = *KeyOf(line.text);
    splice_begin = line.begin;
    splice_end = line.begin + line.text.size();
    insert = std::string(name) + "=" + ansi_value;
  } else {
    splice_begin = splice_end = known.insert_at;
    if (known.insert_needs_line_end) insert = "\r\n";
  }
  const bool new_line = existing == known.keys.end();
  const std::size_t key_line = splice_begin + insert.size();
  if (new_line) insert.append(ansi_key).append(1, '=').append(ansi_value).append("\r\n");

  const std::size_t replaced = splice_end - splice_begin;
  // Only the bytes from the splice on change, and of a line replaced by one
  // as long only the line: a key added to the last section is one write at
  // the end of the file. The file is complete on disk when the call returns.
  const std::size_t old_size = known.content.size();
  known.content.replace(splice_begin, replaced, insert);
  const std::size_t write_end =
      insert.size() == replaced ? splice_begin + insert.size() : known.content.size();
  const int fd = known.file.get();
  struct stat now {};
  if (!WriteAt(fd, std::string_view(known.content).substr(splice_begin, write_end - splice_begin),
               splice_begin) ||
      (known.content.size() < old_size &&
       ::ftruncate(fd, static_cast<off_t>(known.content.size())) != 0) ||
      ::fstat(fd, &now) != 0) {
    known = KnownFile{};
    return false;
  }
  known.signature = now;

  // Bring what is known up to date: lines after the splice moved.
  const auto shift = static_cast<std::ptrdiff_t>(insert.size()) -
                     static_cast<std::ptrdiff_t>(splice_end - splice_begin);
  if (shift != 0 && splice_begin < old_size) {
    for (auto& entry : known.keys) {
      if (entry.second > splice_begin) {
        entry.second = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(entry.second) + shift);
      }
    }
  }
  if (new_line) {
    known.keys.emplace(std::move(key_lower), key_line);
    known.section_found = true;
    known.insert_at = splice_begin + insert.size();
    known.insert_needs_line_end = false;
  } else if (known.insert_at > splice_begin) {
    known.insert_at =
        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(known.insert_at) + shift);
  }
  return true;
}

}  // namespace quillon::platform

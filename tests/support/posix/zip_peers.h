#pragma once
// Host test helpers: real zip readers (Info-ZIP unzip, 7-Zip, Python's
// zipfile) run against an archive, and small file helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace quillon::test {

struct CommandResult {
  int exit_code = -1;
  std::string output;
};

inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char ch : text) {
    if (ch == '\'') {
      quoted += "'\\''";
    } else {
      quoted += ch;
    }
  }
  return quoted + "'";
}

inline CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    result.output.append(buffer.data(), got);
  }
  const int status = ::pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline CommandResult UnzipTest(const std::filesystem::path& archive) {
  return RunCommand("unzip -t " + ShellQuote(archive.string()));
}

inline CommandResult SevenZipTest(const std::filesystem::path& archive) {
  return RunCommand("7z t " + ShellQuote(archive.string()));
}

// One entry as Python's zipfile sees it.
struct PythonEntry {
  std::string name;  // UTF-8
  std::string size;
  std::string method;  // "8" deflated, "0" stored
  std::string date_time;
  std::string utf8_flag;
  std::string content;  // "same", "differs" or "-"
};

struct PythonListing {
  int exit_code = -1;
  std::string testzip;  // "ok" or the first bad entry
  std::vector<PythonEntry> entries;
  std::string raw;
};

// sources: entry name (UTF-8) -> native path of the original file.
inline PythonListing PythonZipfile(
    const std::filesystem::path& archive,
    const std::vector<std::pair<std::string, std::filesystem::path>>& sources = {}) {
  std::string command =
      "/usr/bin/python3 " +
      ShellQuote(std::string(QR_SOURCE_DIR_NATIVE) + "/tests/fixtures/zip/check_zip.py") + " " +
      ShellQuote(archive.string());
  for (const auto& [name, path] : sources) command += " " + ShellQuote(name + "=" + path.string());
  const CommandResult run = RunCommand(command);
  PythonListing listing;
  listing.exit_code = run.exit_code;
  listing.raw = run.output;
  std::istringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
      const auto tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (fields.size() == 2 && fields[0] == "testzip") {
      listing.testzip = fields[1];
    } else if (fields.size() == 6) {
      listing.entries.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
    }
  }
  return listing;
}

// Info-ZIP unzip and 7-Zip test the archive and find no error.
inline void ExpectPeersAccept(const std::filesystem::path& archive) {
  const CommandResult unzip = UnzipTest(archive);
  EXPECT_EQ(unzip.exit_code, 0) << unzip.output;
  const CommandResult seven = SevenZipTest(archive);
  EXPECT_EQ(seven.exit_code, 0) << seven.output;
}

// The names of the entries as Python's zipfile lists them, in order; its
// testzip must find every entry sound (and, for the sources given, equal to
// the original file).
inline std::vector<std::string> ZipfileEntryNames(
    const std::filesystem::path& archive,
    const std::vector<std::pair<std::string, std::filesystem::path>>& sources = {}) {
  const PythonListing listing = PythonZipfile(archive, sources);
  EXPECT_EQ(listing.testzip, "ok") << listing.raw;
  std::vector<std::string> names;
  for (const auto& entry : listing.entries) names.push_back(entry.name);
  return names;
}

// Sets a file's last-write time to a local date-time.
inline bool SetLocalWriteTime(const std::filesystem::path& path, int year, int month, int day,
                              int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  const std::time_t when = std::mktime(&tm);
  const utimbuf times{when, when};
  return ::utime(path.c_str(), &times) == 0;
}

inline void MakeReadOnly(const std::filesystem::path& path) {
  std::filesystem::permissions(path,
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
}

// Lines like those a backup client writes, varied enough that deflate
// works as on real logs.
inline std::string LogLikeText(std::size_t bytes, unsigned seed = 1) {
  static const char* const kWords[] = {"backup", "session", "started", "file",  "skipped",
                                       "copied", "volume",  "shadow",  "error", "retry",
                                       "bytes",  "server",  "upload",  "done",  "C:\\Data"};
  std::string text;
  text.reserve(bytes + 128);
  unsigned state = seed;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  unsigned line = 0;
  while (text.size() < bytes) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "2024-01-%02u %02u:%02u:%02u.%03u [%05u] ", 1 + line % 28,
                  next() % 24, next() % 60, next() % 60, next() % 1000, next() % 99999);
    text += stamp;
    const unsigned words = 4 + next() % 8;
    for (unsigned w = 0; w < words; ++w) {
      text += kWords[next() % (sizeof kWords / sizeof kWords[0])];
      text += ' ';
      if (next() % 4 == 0) text += std::to_string(next() * 37u);
    }
    text += "\r\n";
    ++line;
  }
  text.resize(bytes);
  return text;
}

inline std::string NoiseBytes(std::size_t bytes, unsigned seed = 7) {
  std::string noise(bytes, '\0');
  std::uint64_t state = seed;
  for (char& ch : noise) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    ch = static_cast<char>(state & 0xFF);
  }
  return noise;
}

}  // namespace quillon::test

/*
 * Verifies a finished zip archive by reading it back. ReadBackZip opens the file and gives it to a
 * Reader, whose Run locates the end record, loads the central directory into a list, and has
 * CheckEntry unpack each entry in memory to compare its length and CRC-32 with the directory.
 * Problems travel up as text, where empty means none, and the first one ends the run. On success
 * the result lists each entry's name, size and SHA-256.
 */
#include "zip/zip_read_back.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/files.h"
#include "platform/sha256.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "zip/zip_format.h"

namespace quillon {
namespace {

using namespace zip_format;

// The largest comment a 16-bit length can describe, which limits how far back the end record can
// lie.
constexpr std::size_t kMaxComment = 0xFFFF;
// Entries pass through buffers of this size, so a large entry needs no more memory than a small
// one.
constexpr std::size_t kChunk = 256 * 1024;

// Zip numbers are stored low byte first: 50 4B reads as 0x4B50. The unsigned casts stop a byte
// such as 0xFF from turning negative. The caller must have checked that the bytes exist.
std::uint16_t Get16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}
std::uint32_t Get32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(Get16(bytes, at)) |
         (static_cast<std::uint32_t>(Get16(bytes, at + 2)) << 16);
}
std::uint64_t Get64(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint64_t>(Get32(bytes, at)) |
         (static_cast<std::uint64_t>(Get32(bytes, at + 4)) << 32);
}

// One central directory record. Sizes and offset are 64 bits wide because a Zip64 extra field can
// replace the 32-bit values.
struct DirectoryEntry {
  std::wstring name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
};

class Reader {
 public:
  explicit Reader(std::unique_ptr<platform::InputFile> file) : file_(std::move(file)) {}

  ZipReadBack Run() {
    ZipReadBack result;
    const auto size = file_->Size();
    if (!size) return Fail(L"its size cannot be read");
    // Must be set before ReadDirectory, since every bounds check below compares with it.
    size_ = *size;
    std::vector<DirectoryEntry> directory;
    if (auto problem = ReadDirectory(directory); !problem.empty()) return Fail(problem);
    for (const DirectoryEntry& entry : directory) {
      ZipReadBackEntry checked;
      if (auto problem = CheckEntry(entry, checked); !problem.empty()) {
        return Fail(L"entry " + entry.name + L": " + problem);
      }
      result.entries.push_back(std::move(checked));
    }
    result.ok = true;
    return result;
  }

 private:
  // Starts from a new result, so entries that already passed are not reported beside a problem.
  static ZipReadBack Fail(std::wstring problem) {
    ZipReadBack result;
    result.problem = std::move(problem);
    return result;
  }

  std::optional<std::string> ReadExactly(std::uint64_t offset, std::size_t count) {
    // Subtracting, where offset + count could wrap round, keeps a huge offset from a damaged
    // archive out of range. A short read counts as a failure too.
    if (offset > size_ || count > size_ - offset) return std::nullopt;
    std::string bytes(count, '\0');
    const auto got = file_->ReadAt(offset, bytes.data(), count);
    if (!got || *got != count) return std::nullopt;
    return bytes;
  }

  std::wstring ReadDirectory(std::vector<DirectoryEntry>& directory) {
    // The end record lies in the last 22 bytes plus at most a comment.
    const std::size_t tail_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(size_, kEndSize + kMaxComment));
    const auto tail = ReadExactly(size_ - tail_size, tail_size);
    if (!tail || tail_size < kEndSize) return L"no end record";
    std::size_t end_at = std::string::npos;
    // Searches backwards, so the match nearest the end of the file wins. In a tail of exactly 22
    // bytes only position 0 is tried.
    for (std::size_t at = tail_size - kEndSize + 1; at-- > 0;) {
      if (Get32(*tail, at) == kEndSignature) {
        end_at = at;
        break;
      }
    }
    if (end_at == std::string::npos) return L"no end record";
    // Turns the position in the tail into a file offset, needed to find the locator that sits
    // directly before the end record.
    const std::uint64_t end_offset = size_ - tail_size + end_at;
    std::uint64_t count = Get16(*tail, end_at + 10);
    std::uint64_t directory_size = Get32(*tail, end_at + 12);
    std::uint64_t directory_offset = Get32(*tail, end_at + 16);
    // One field at its largest value is enough to switch; count, size and offset are then all
    // taken from the Zip64 record.
    if (count == kMax16 || directory_size == kMax32 || directory_offset == kMax32) {
      if (end_offset < kZip64LocatorSize) return L"no Zip64 end record locator";
      const auto locator = ReadExactly(end_offset - kZip64LocatorSize, kZip64LocatorSize);
      if (!locator || Get32(*locator, 0) != kZip64LocatorSignature) {
        return L"no Zip64 end record locator";
      }
      // The locator's byte 8 starts the file offset of the Zip64 end record.
      const auto zip64_end = ReadExactly(Get64(*locator, 8), kZip64EndSize);
      if (!zip64_end || Get32(*zip64_end, 0) != kZip64EndSignature) return L"no Zip64 end record";
      count = Get64(*zip64_end, 32);
      directory_size = Get64(*zip64_end, 40);
      directory_offset = Get64(*zip64_end, 48);
    }
    if (directory_offset > size_ || directory_size > size_ - directory_offset) {
      return L"the central directory lies outside the file";
    }
    const auto bytes = ReadExactly(directory_offset, static_cast<std::size_t>(directory_size));
    if (!bytes) return L"the central directory cannot be read";
    std::size_t at = 0;
    for (std::uint64_t index = 0; index < count; ++index) {
      // The length check further down keeps at from passing the end, so this subtraction cannot
      // wrap. An inflated count fails here once the bytes run out.
      if (bytes->size() - at < kCentralFixedSize || Get32(*bytes, at) != kCentralHeaderSignature) {
        return L"the central directory is damaged at entry " + std::to_wstring(index + 1);
      }
      DirectoryEntry entry;
      entry.flags = Get16(*bytes, at + 8);
      entry.method = Get16(*bytes, at + 10);
      entry.crc = Get32(*bytes, at + 16);
      entry.compressed = Get32(*bytes, at + 20);
      entry.size = Get32(*bytes, at + 24);
      const std::size_t name_size = Get16(*bytes, at + 28);
      const std::size_t extra_size = Get16(*bytes, at + 30);
      const std::size_t comment_size = Get16(*bytes, at + 32);
      entry.offset = Get32(*bytes, at + 42);
      const std::size_t variable = name_size + extra_size + comment_size;
      if (bytes->size() - at - kCentralFixedSize < variable) {
        return L"the central directory is damaged at entry " + std::to_wstring(index + 1);
      }
      const std::string_view name(bytes->data() + at + kCentralFixedSize, name_size);
      // Without the UTF-8 flag the name is read in the ANSI code page.
      entry.name = (entry.flags & kFlagUtf8) ? platform::FromUtf8(name) : platform::FromAnsi(name);
      // Has to run before the entry is stored, while a size or offset may still be the 0xFFFFFFFF
      // marker.
      ReadZip64Extra(
          std::string_view(bytes->data() + at + kCentralFixedSize + name_size, extra_size), entry);
      directory.push_back(std::move(entry));
      at += kCentralFixedSize + variable;
    }
    // Bytes left over mean the count and the directory size disagree.
    if (at != bytes->size()) return L"the central directory does not hold the entries it counts";
    return {};
  }

  // The Zip64 extra field holds, in order, the fields set to 0xFFFFFFFF.
  static void ReadZip64Extra(std::string_view extra, DirectoryEntry& entry) {
    // The extra area is a chain of blocks, each with a 2-byte id, a 2-byte length and its data;
    // blocks with other ids are stepped over.
    for (std::size_t at = 0; at + 4 <= extra.size();) {
      const std::uint16_t id = Get16(extra, at);
      const std::size_t length = Get16(extra, at + 2);
      if (at + 4 + length > extra.size()) return;
      if (id == kZip64ExtraId) {
        std::size_t field = at + 4;
        const std::size_t end = field + length;
        for (std::uint64_t* value : {&entry.size, &entry.compressed, &entry.offset}) {
          // A field that fitted in 32 bits has no place in the block. If only size holds the
          // marker, the first 8 bytes are the size, and the other two keep their values.
          if (*value != kMax32) continue;
          if (field + 8 > end) return;
          *value = Get64(extra, field);
          field += 8;
        }
        return;
      }
      at += 4 + length;
    }
  }

  std::wstring CheckEntry(const DirectoryEntry& entry, ZipReadBackEntry& checked) {
    if (entry.flags & kFlagEncrypted) return L"encrypted";
    if (entry.method != kMethodStored && entry.method != kMethodDeflated) {
      return L"unknown method " + std::to_wstring(entry.method);
    }
    const auto local = ReadExactly(entry.offset, kLocalFixedSize);
    // The offset comes from the directory, so the signature confirms that it really leads to an
    // entry.
    if (!local || Get32(*local, 0) != kLocalHeaderSignature) return L"no local header";
    // The local header's own name and extra lengths count here, as its extra field may differ from
    // the directory's. With a name of 10 bytes and an extra of 20, the data starts 60 bytes after
    // the offset.
    const std::uint64_t data_at =
        entry.offset + kLocalFixedSize + Get16(*local, 26) + Get16(*local, 28);
    if (data_at > size_ || entry.compressed > size_ - data_at)
      return L"its data lies outside the file";

    std::uint32_t crc = static_cast<std::uint32_t>(crc32_z(0, nullptr, 0));
    platform::Sha256 sha256;
    std::uint64_t produced = 0;
    // Stored and inflated bytes both pass through here, so checksum, hash and length describe the
    // unpacked content.
    const auto take = [&](const char* data, std::size_t count) {
      crc = static_cast<std::uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(data), count));
      sha256.Update(data, count);
      produced += count;
    };

    std::vector<char> in(kChunk);
    std::vector<char> out(kChunk);
    z_stream zs{};
    const bool deflated = entry.method == kMethodDeflated;
    // Negative window bits select raw deflate data, which is how zip stores it, without zlib's
    // header and trailer.
    if (deflated && inflateInit2(&zs, -MAX_WBITS) != Z_OK) return L"inflate cannot start";
    // Frees the inflate state on each of the early returns below. It is created after inflateInit2
    // succeeded, and stays inactive for stored entries.
    struct InflateEnd {
      z_stream* stream;
      bool active;
      ~InflateEnd() {
        if (active) inflateEnd(stream);
      }
    } inflate_end{&zs, deflated};

    bool stream_end = !deflated;
    for (std::uint64_t read = 0; read < entry.compressed;) {
      const auto want =
          static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, entry.compressed - read));
      const auto got = file_->ReadAt(data_at + read, in.data(), want);
      if (!got || *got != want) return L"its data cannot be read";
      read += want;
      if (!deflated) {
        take(in.data(), want);
        continue;
      }
      if (stream_end) return L"data follows the end of its deflate stream";
      zs.next_in = reinterpret_cast<Bytef*>(in.data());
      zs.avail_in = static_cast<uInt>(want);
      // One chunk of input can unpack to far more than one output buffer, so the buffer is emptied
      // and reused until the input is used up.
      while (zs.avail_in > 0 && !stream_end) {
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        const int status = inflate(&zs, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) return L"its deflate data is damaged";
        take(out.data(), out.size() - zs.avail_out);
        stream_end = status == Z_STREAM_END;
      }
      // The recorded compressed size must end exactly where the deflate stream does.
      if (stream_end && zs.avail_in > 0) return L"data follows the end of its deflate stream";
    }
    // An empty input or a stream whose end comes with the last output.
    while (deflated && !stream_end) {
      // All input has been handed over, but zlib can still hold output that did not fit in the
      // last buffer; calls without input draw it out.
      zs.next_in = nullptr;
      zs.avail_in = 0;
      zs.next_out = reinterpret_cast<Bytef*>(out.data());
      zs.avail_out = static_cast<uInt>(out.size());
      const int status = inflate(&zs, Z_FINISH);
      if (status != Z_STREAM_END && status != Z_BUF_ERROR && status != Z_OK) {
        return L"its deflate data is damaged";
      }
      // Z_BUF_ERROR with output just means another round is needed. No output and no stream end
      // means the data was cut short, and stopping there also keeps the loop from running forever.
      const std::size_t have = out.size() - zs.avail_out;
      take(out.data(), have);
      if (status == Z_STREAM_END) break;
      if (have == 0) return L"its deflate data ends early";
    }
    // Checked before the CRC so that a wrong length is reported with both numbers.
    if (produced != entry.size) {
      return L"holds " + std::to_wstring(produced) + L" bytes, the directory says " +
             std::to_wstring(entry.size);
    }
    if (crc != entry.crc) return L"its CRC-32 does not match";
    checked.name = entry.name;
    checked.size = produced;
    checked.sha256 = sha256.FinishHex();
    return {};
  }

  std::unique_ptr<platform::InputFile> file_;
  std::uint64_t size_ = 0;
};

}  // namespace

ZipReadBack ReadBackZip(const std::wstring& path) {
  auto file = platform::InputFile::Open(path);
  if (!file) {
    ZipReadBack result;
    result.problem = L"the archive cannot be opened";
    return result;
  }
  return Reader(std::move(file)).Run();
}

}  // namespace quillon

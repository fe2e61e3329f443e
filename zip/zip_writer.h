#pragma once
// A writer of standard zip archives (PKWARE APPNOTE 6.3): local headers,
// central directory, end record, and the Zip64 records when a size, an offset
// or the entry count outgrows the classic fields. Entries are deflated with
// zlib, or stored when deflate does not make them smaller.
//
// Inputs are streamed in chunks, never read whole into memory, and opened
// with read, write and delete sharing: the backup client may hold its logs
// open and keep writing them. The CRC and the sizes recorded are those of the
// bytes actually read, so a log that grows while it is packed still gives a
// consistent entry.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace quillon {

enum class ZipWriteStatus {
  Ok,
  InputUnreadable,    // the input could not be opened, or a read failed
  WriteFailed,        // the archive file could not be written
  CompressionFailed,  // zlib refused (out of memory)
};

class ZipWriter {
 public:
  // Starts an archive in an already created output file.
  ZipWriter(std::unique_ptr<platform::OutputFile> out, int level);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Packs the file at path as entry_name. On failure the archive is no
  // longer usable: every later call fails too.
  ZipWriteStatus AddFile(const std::wstring& path, const std::wstring& entry_name);
  // Packs bytes held in memory as entry_name, dated when.
  ZipWriteStatus AddBytes(std::string_view bytes, const std::wstring& entry_name,
                          const DateTime& when);

  // What went into the archive so far: per entry the bytes packed, counted
  // and hashed as they were read (a growing log is described as packed).
  struct PackedEntry {
    std::wstring name;
    std::uint64_t size = 0;
    std::string sha256;  // lower-case hex
  };
  const std::vector<PackedEntry>& packed() const { return packed_; }
  // Writes the central directory and the end records and closes the file.
  ZipWriteStatus Finish();

  // An entry grows beyond this many bytes only when Zip64 fields were
  // reserved in its local header (its size at opening was already large).
  // Bytes a file gains past it while it is read are left out, so its sizes
  // always fit the fields that were written before its data.
  static constexpr std::uint64_t kClassicEntryLimit = 0xF0000000u;
  // Files at least this large when opened get Zip64 fields in the local
  // header, since the sizes are patched in after the data.
  static constexpr std::uint64_t kZip64ReserveSize = 0xC0000000u;

 private:
  struct Entry;
  class Sink;
  class Compressor;

  using InputOpener = std::function<std::unique_ptr<platform::InputFile>()>;
  ZipWriteStatus AddInput(const InputOpener& open, const std::wstring& entry_name,
                          const DateTime& when);
  ZipWriteStatus Fail(ZipWriteStatus status);
  ZipWriteStatus Deflate(platform::InputFile& input, Entry& entry, std::uint64_t limit);
  ZipWriteStatus Store(platform::InputFile& input, Entry& entry, std::uint64_t limit);

  std::unique_ptr<Sink> sink_;
  std::unique_ptr<Compressor> compressor_;
  std::vector<Entry> entries_;
  std::vector<PackedEntry> packed_;
  ZipWriteStatus failed_ = ZipWriteStatus::Ok;
  // The last deflated input came in one read and is still in in_buffer_.
  bool held_whole_ = false;
  std::vector<char> in_buffer_;
  std::vector<char> out_buffer_;
};

// A date-time as the two 16-bit MS-DOS fields of a zip header. Dates before
// 1980 or after 2107 do not fit and are clamped to the nearest end.
struct DosDateTime {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};
DosDateTime ToDosDateTime(const DateTime& value);

// The bytes of an entry name as recorded: plain ASCII as it is, any other
// name as UTF-8 with general-purpose bit 11 set.
struct ZipName {
  std::string bytes;
  bool utf8 = false;
};
ZipName EncodeZipName(const std::wstring& name);

}  // namespace quillon

/*
 * Packs inputs one after another into a zip archive and closes it with a directory of what was
 * packed. An input passes through a chunk buffer into zlib and then into a buffering sink, which
 * can still alter or drop bytes already written. That is why a local header goes out with
 * provisional fields and is patched once its data has been measured. Finished entries are kept in
 * memory until Finish writes the central directory from them, so an archive without a successful
 * Finish has no directory. The first failure is remembered and returned by later calls.
 */
#include "zip/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/sha256.h"
#include "platform/utf8.h"
#include "zip/zip_format.h"

namespace quillon {
namespace {

using namespace zip_format;

// Size of the input and output buffers. It also decides which entries can be stored straight from
// memory, since only an input of up to 256 KiB can arrive in a single read.
constexpr std::size_t kChunk = 256 * 1024;
constexpr std::size_t kSinkBuffer = 1024 * 1024;

constexpr std::uint16_t kVersionClassic = 20;  // deflate
constexpr std::uint16_t kVersionZip64 = 45;
// Upper byte 0: MS-DOS/FAT attributes, as Windows tools record them.
constexpr std::uint16_t kVersionMadeBy = kVersionZip64;

// Offsets inside a local header (APPNOTE 4.3.7).
constexpr std::uint64_t kLocalMethodAt = 8;
// 2 + 2 + 8 + 8 = 20 bytes, matching the four Puts that AddInput writes after the name.
constexpr std::uint16_t kLocalZip64ExtraSize = 20;  // id, length, two sizes

// Low byte first, as zip fields require, whatever the byte order of the machine: 45 becomes 2D 00.
void Put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void Put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void Put64(std::string& out, std::uint64_t value) {
  for (int shift = 0; shift < 64; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// A value equal to kMax32 or above it becomes kMax32, the mark that sends a reader to the Zip64
// record for the real number.
std::uint32_t Clamp32(std::uint64_t value) {
  return value >= kMax32 ? kMax32 : static_cast<std::uint32_t>(value);
}

// Bytes in memory read like a file.
class MemoryInput final : public platform::InputFile {
 public:
  explicit MemoryInput(std::string_view bytes) : bytes_(bytes) {}
  // Returns 0 once the view is used up, which Deflate and Store take as the end of the input. at_
  // never passes the view's size, so the subtraction cannot wrap.
  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  // An offset past the end yields 0 bytes and leaves the position alone; otherwise a following
  // Read carries on after the bytes returned here.
  std::optional<std::size_t> ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    if (offset > bytes_.size()) return std::size_t{0};
    at_ = static_cast<std::size_t>(offset);
    return Read(buffer, size);
  }
  std::optional<std::uint64_t> Size() const override { return bytes_.size(); }
  platform::FileError LastError() const override { return {}; }

 private:
  // A view, not a copy: the caller's bytes must outlive this object.
  std::string_view bytes_;
  std::size_t at_ = 0;
};

}  // namespace

// Date packs 7 bits of years since 1980, 4 of month and 5 of day; time packs 5 bits of hour, 6 of
// minute and 5 of seconds halved. 2024-05-17 13:45:31 gives date 0x58B1 and time 0x6DAF, which
// reads back as 13:45:30 because odd seconds are lost.
DosDateTime ToDosDateTime(const DateTime& value) {
  DateTime v = value;
  if (v.year < 1980) v = DateTime{1980, 1, 1, 0, 0, 0};
  // 2107 is 1980 + 127, the last year 7 bits can hold, and 58 is the last second that two-second
  // steps can express.
  if (v.year > 2107) v = DateTime{2107, 12, 31, 23, 59, 58};
  DosDateTime result;
  result.date = static_cast<std::uint16_t>(((v.year - 1980) << 9) | (v.month << 5) | v.day);
  result.time = static_cast<std::uint16_t>((v.hour << 11) | (v.minute << 5) | (v.second / 2));
  return result;
}

ZipName EncodeZipName(const std::wstring& name) {
  ZipName result;
  // A single character outside ASCII sets the flag for the whole name. The headers later record
  // the length of the encoded bytes, not the character count: "é" counts as 2.
  result.utf8 = std::any_of(name.begin(), name.end(),
                            [](wchar_t ch) { return static_cast<std::uint32_t>(ch) >= 0x80; });
  result.bytes = platform::ToUtf8(name);
  return result;
}

// One raw deflate stream for the whole archive, reset for every entry:
// setting zlib up costs more than packing a small log.
class ZipWriter::Compressor {
 public:
  explicit Compressor(int level) {
    // Raw deflate (negative window bits): the zip headers carry the CRC.
    // Memory level 9 (the largest hash table) packs logs a little smaller
    // at no cost in time.
    ok_ = deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  // deflateEnd may run only on a stream that deflateInit2 set up, hence the check of ok_.
  ~Compressor() {
    if (ok_) deflateEnd(&stream_);
  }
  // zlib's internal state belongs to one z_stream, so a copy would release the same state twice.
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  // A fresh stream for the next entry.
  bool Reset() { return ok_ && deflateReset(&stream_) == Z_OK; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

// What the central directory needs to know about an entry, held from the end of AddInput until
// Finish.
struct ZipWriter::Entry {
  ZipName name;
  DosDateTime when;
  std::uint16_t method = kMethodDeflated;
  std::uint32_t crc = 0;
  std::string sha256;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  // Fixed before the data is read, because the room in the local header cannot grow afterwards.
  // Finish follows the same choice even if the final sizes turn out small.
  bool zip64_local = false;
};

// Buffers the archive's bytes and lets the writer patch a header or drop
// data it has just written, mostly without touching the file.
class ZipWriter::Sink {
 public:
  explicit Sink(std::unique_ptr<platform::OutputFile> out) : out_(std::move(out)) {
    // Write never lets the buffer exceed this capacity, so appending does not reallocate.
    buffer_.reserve(kSinkBuffer);
  }

  // Logical end of the archive, counting bytes still in memory. Entry offsets are taken from here,
  // so they hold whether or not the buffer has been flushed.
  std::uint64_t Position() const { return flushed_ + buffer_.size(); }

  bool Write(const char* data, std::size_t size) {
    // With 900 KiB buffered, a 256 KiB write does not fit in 1 MiB: the 900 KiB go to the file
    // first and the new bytes start an empty buffer. Data as large as the buffer bypasses it, but
    // only after the flush, which keeps the order.
    if (buffer_.size() + size > kSinkBuffer) {
      if (!Flush()) return false;
      if (size >= kSinkBuffer) {
        if (!out_->Write(data, size)) return false;
        flushed_ += size;
        return true;
      }
    }
    buffer_.insert(buffer_.end(), data, data + size);
    return true;
  }
  bool Write(const std::string& bytes) { return Write(bytes.data(), bytes.size()); }

  // Overwrites bytes written earlier, at offset.
  bool Patch(std::uint64_t offset, const std::string& bytes) {
    // The range must already have been written in full. When it starts in the buffer, it also ends
    // there.
    if (offset >= flushed_) {
      std::memcpy(buffer_.data() + (offset - flushed_), bytes.data(), bytes.size());
      return true;
    }
    // The range may begin in the file and end in the buffer, so the buffer goes out first. The
    // final seek returns to the end; without it the next flush would overwrite earlier data.
    if (!Flush()) return false;
    const std::uint64_t end = flushed_;
    return out_->Seek(offset) && out_->Write(bytes.data(), bytes.size()) && out_->Seek(end);
  }

  // Goes back to offset; what follows is overwritten or cut off at Close.
  bool Rewind(std::uint64_t offset) {
    if (offset >= flushed_) {
      buffer_.resize(static_cast<std::size_t>(offset - flushed_));
      return true;
    }
    // Everything buffered lies after the offset, so it is dropped rather than flushed.
    buffer_.clear();
    if (!out_->Seek(offset)) return false;
    flushed_ = offset;
    return true;
  }

  bool Close() {
    // Bytes left over from a Rewind may still lie past the end, so the file is cut after the last
    // flush. Close runs even when that failed, and the failure is still reported.
    const bool flushed = Flush() && out_->Truncate();
    return out_->Close() && flushed;
  }

 private:
  bool Flush() {
    if (buffer_.empty()) return true;
    if (!out_->Write(buffer_.data(), buffer_.size())) return false;
    flushed_ += buffer_.size();
    buffer_.clear();
    return true;
  }

  std::unique_ptr<platform::OutputFile> out_;
  std::vector<char> buffer_;
  // Bytes of the archive already in the file, and the file position at which the next flush
  // continues.
  std::uint64_t flushed_ = 0;
};

ZipWriter::ZipWriter(std::unique_ptr<platform::OutputFile> out, int level)
    : sink_(std::make_unique<Sink>(std::move(out))),
      compressor_(std::make_unique<Compressor>(level)),
      in_buffer_(kChunk),
      out_buffer_(kChunk) {}

// Defined here because Sink, Compressor and Entry are complete types only in this source file.
ZipWriter::~ZipWriter() = default;

// Deflate and Store return a bare status; AddInput passes it through here so that the archive is
// marked unusable.
ZipWriteStatus ZipWriter::Fail(ZipWriteStatus status) {
  failed_ = status;
  return status;
}

ZipWriteStatus ZipWriter::AddFile(const std::wstring& path, const std::wstring& entry_name) {
  if (failed_ != ZipWriteStatus::Ok) return failed_;
  const auto written = platform::FileLastWriteLocal(path);
  // A file whose time cannot be read is dated 1 January 1980 instead of being refused. The opener
  // captures path by reference, which holds because AddInput calls it only before returning.
  return AddInput([&path] { return platform::InputFile::Open(path); }, entry_name,
                  written.value_or(DateTime{1980, 1, 1}));
}

ZipWriteStatus ZipWriter::AddBytes(std::string_view bytes, const std::wstring& entry_name,
                                   const DateTime& when) {
  if (failed_ != ZipWriteStatus::Ok) return failed_;
  // The opener builds a new reader at position 0 on every call, so a second pass sees all the
  // bytes again. The caller's bytes are needed only until this call returns.
  return AddInput([bytes] { return std::make_unique<MemoryInput>(bytes); }, entry_name, when);
}

ZipWriteStatus ZipWriter::AddInput(const InputOpener& open, const std::wstring& entry_name,
                                   const DateTime& when) {
  std::unique_ptr<platform::InputFile> input = open();
  if (!input) return Fail(ZipWriteStatus::InputUnreadable);

  Entry entry;
  entry.name = EncodeZipName(entry_name);
  entry.when = ToDosDateTime(when);
  const auto size_at_open = input->Size();
  // An unknown size counts as large. A file below 0xC0000000 bytes at opening gets classic fields
  // and may still grow to 0xF0000000 while being read, which fits in 32 bits.
  entry.zip64_local = !size_at_open || *size_at_open >= kZip64ReserveSize;
  const std::uint64_t limit =
      entry.zip64_local ? std::numeric_limits<std::uint64_t>::max() : kClassicEntryLimit;
  entry.offset = sink_->Position();

  // The local header goes out first with empty CRC and sizes; they are
  // patched in once the data has been read.
  std::string header;
  Put32(header, kLocalHeaderSignature);
  Put16(header, entry.zip64_local ? kVersionZip64 : kVersionClassic);
  Put16(header, entry.name.utf8 ? kFlagUtf8 : 0);
  Put16(header, kMethodDeflated);
  Put16(header, entry.when.time);
  Put16(header, entry.when.date);
  Put32(header, 0);
  // With Zip64 the 32-bit fields hold the mark and the real sizes go into the extra field. Both
  // forms have a fixed length, so patching never moves the data.
  Put32(header, entry.zip64_local ? kMax32 : 0);
  Put32(header, entry.zip64_local ? kMax32 : 0);
  Put16(header, static_cast<std::uint16_t>(entry.name.bytes.size()));
  Put16(header, entry.zip64_local ? kLocalZip64ExtraSize : 0);
  header += entry.name.bytes;
  if (entry.zip64_local) {
    Put16(header, kZip64ExtraId);
    Put16(header, 16);
    Put64(header, 0);
    Put64(header, 0);
  }
  if (!sink_->Write(header)) return Fail(ZipWriteStatus::WriteFailed);
  const std::uint64_t data_start = sink_->Position();

  if (const auto status = Deflate(*input, entry, limit); status != ZipWriteStatus::Ok) {
    return Fail(status);
  }
  // Equal size also counts as no gain. An empty input lands here too: deflate emits 2 bytes for
  // it, 2 >= 0, and the entry ends up stored with 0 bytes.
  if (entry.compressed >= entry.size) {
    // Deflate did not shrink it: store the bytes instead, from memory when
    // the file came in one read, else read again.
    entry.method = kMethodStored;
    if (!sink_->Rewind(data_start)) return Fail(ZipWriteStatus::WriteFailed);
    if (held_whole_) {
      // The CRC, hash and size from Deflate still hold, since these are the very bytes it read.
      entry.compressed = entry.size;
      if (!sink_->Write(in_buffer_.data(), static_cast<std::size_t>(entry.size))) {
        return Fail(ZipWriteStatus::WriteFailed);
      }
    } else {
      // The file may have changed since the first pass, so Store recomputes the CRC, hash and
      // sizes from what it reads now, replacing Deflate's results.
      input = open();
      if (!input) return Fail(ZipWriteStatus::InputUnreadable);
      if (const auto status = Store(*input, entry, limit); status != ZipWriteStatus::Ok) {
        return Fail(status);
      }
    }
  }

  std::string patch;
  // One run of 18 bytes from the method to the uncompressed size. Time and date are unchanged but
  // lie between the method and the CRC, so they are written again.
  Put16(patch, entry.method);
  Put16(patch, entry.when.time);
  Put16(patch, entry.when.date);
  Put32(patch, entry.crc);
  Put32(patch, entry.zip64_local ? kMax32 : static_cast<std::uint32_t>(entry.compressed));
  Put32(patch, entry.zip64_local ? kMax32 : static_cast<std::uint32_t>(entry.size));
  if (!sink_->Patch(entry.offset + kLocalMethodAt, patch)) return Fail(ZipWriteStatus::WriteFailed);
  if (entry.zip64_local) {
    std::string sizes;
    Put64(sizes, entry.size);
    Put64(sizes, entry.compressed);
    // The 4 skips the extra field's id and length. Uncompressed size comes first here, the reverse
    // of the 32-bit fields.
    const std::uint64_t extra_at = entry.offset + kLocalFixedSize + entry.name.bytes.size() + 4;
    if (!sink_->Patch(extra_at, sizes)) return Fail(ZipWriteStatus::WriteFailed);
  }
  // Recorded only after the header is patched, so a failed entry appears in neither list. This
  // line must precede the move below, which empties entry's hash.
  packed_.push_back(PackedEntry{entry_name, entry.size, entry.sha256});
  entries_.push_back(std::move(entry));
  return ZipWriteStatus::Ok;
}

// Reads the input to its end or to limit, feeding the same bytes to the CRC, the hash and zlib.
// The entry's results are set only on success.
ZipWriteStatus ZipWriter::Deflate(platform::InputFile& input, Entry& entry, std::uint64_t limit) {
  if (!compressor_->Reset()) return ZipWriteStatus::CompressionFailed;
  z_stream& zs = compressor_->stream();
  std::uint32_t crc = static_cast<std::uint32_t>(crc32_z(0, nullptr, 0));
  platform::Sha256 sha256;
  std::uint64_t total = 0;
  std::uint64_t produced = 0;
  int reads_with_data = 0;
  int flush = Z_NO_FLUSH;
  while (flush != Z_FINISH) {
    // Never asks for more than limit leaves. At the limit want is 0, nothing is read, and the
    // stream is finished as if the input had ended.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, limit - total));
    std::size_t got = 0;
    if (want > 0) {
      const auto read = input.Read(in_buffer_.data(), want);
      if (!read) return ZipWriteStatus::InputUnreadable;
      got = *read;
    }
    if (got == 0) flush = Z_FINISH;
    if (got > 0) ++reads_with_data;
    const auto* in = reinterpret_cast<const Bytef*>(in_buffer_.data());
    crc = static_cast<std::uint32_t>(crc32_z(crc, in, got));
    sha256.Update(in_buffer_.data(), got);
    total += got;
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = static_cast<uInt>(got);
    // A full output buffer means zlib may hold more, so it is called again until it leaves room.
    // If the output ended exactly at the buffer's edge, the extra call yields nothing and may
    // return Z_BUF_ERROR, which is harmless; hence only Z_STREAM_ERROR counts as failure.
    do {
      zs.next_out = reinterpret_cast<Bytef*>(out_buffer_.data());
      zs.avail_out = static_cast<uInt>(out_buffer_.size());
      if (deflate(&zs, flush) == Z_STREAM_ERROR) return ZipWriteStatus::CompressionFailed;
      const std::size_t have = out_buffer_.size() - zs.avail_out;
      if (!sink_->Write(out_buffer_.data(), have)) return ZipWriteStatus::WriteFailed;
      produced += have;
    } while (zs.avail_out == 0);
  }
  entry.crc = crc;
  entry.sha256 = sha256.FinishHex();
  entry.size = total;
  entry.compressed = produced;
  // A file read in one go still lies whole in the input buffer.
  held_whole_ = reads_with_data <= 1;
  return ZipWriteStatus::Ok;
}

// Copies the input unchanged with the same limit and bookkeeping as Deflate. AddInput must have
// rewound the sink to the start of the data first.
ZipWriteStatus ZipWriter::Store(platform::InputFile& input, Entry& entry, std::uint64_t limit) {
  std::uint32_t crc = static_cast<std::uint32_t>(crc32_z(0, nullptr, 0));
  platform::Sha256 sha256;
  std::uint64_t total = 0;
  for (;;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, limit - total));
    if (want == 0) break;
    const auto read = input.Read(in_buffer_.data(), want);
    if (!read) return ZipWriteStatus::InputUnreadable;
    if (*read == 0) break;
    crc = static_cast<std::uint32_t>(
        crc32_z(crc, reinterpret_cast<const Bytef*>(in_buffer_.data()), *read));
    sha256.Update(in_buffer_.data(), *read);
    if (!sink_->Write(in_buffer_.data(), *read)) return ZipWriteStatus::WriteFailed;
    total += *read;
  }
  entry.crc = crc;
  entry.sha256 = sha256.FinishHex();
  entry.size = total;
  entry.compressed = total;
  return ZipWriteStatus::Ok;
}

ZipWriteStatus ZipWriter::Finish() {
  if (failed_ != ZipWriteStatus::Ok) return failed_;
  const std::uint64_t directory_offset = sink_->Position();
  for (const Entry& entry : entries_) {
    // A small classic entry starting 5 GiB into the archive has only offset_wide set: its extra
    // data is 8 bytes, the recorded extra length 12 with id and length, and the version needed 45.
    const bool size_wide = entry.zip64_local || entry.size >= kMax32;
    const bool compressed_wide = entry.zip64_local || entry.compressed >= kMax32;
    const bool offset_wide = entry.offset >= kMax32;
    // The Zip64 extra field holds exactly the fields marked 0xFFFFFFFF, in
    // this order (APPNOTE 4.5.3).
    std::string extra;
    if (size_wide) Put64(extra, entry.size);
    if (compressed_wide) Put64(extra, entry.compressed);
    if (offset_wide) Put64(extra, entry.offset);
    std::string header;
    Put32(header, kCentralHeaderSignature);
    Put16(header, kVersionMadeBy);
    Put16(header, extra.empty() ? kVersionClassic : kVersionZip64);
    Put16(header, entry.name.utf8 ? kFlagUtf8 : 0);
    Put16(header, entry.method);
    Put16(header, entry.when.time);
    Put16(header, entry.when.date);
    Put32(header, entry.crc);
    Put32(header, compressed_wide ? kMax32 : static_cast<std::uint32_t>(entry.compressed));
    Put32(header, size_wide ? kMax32 : static_cast<std::uint32_t>(entry.size));
    Put16(header, static_cast<std::uint16_t>(entry.name.bytes.size()));
    Put16(header, static_cast<std::uint16_t>(extra.empty() ? 0 : extra.size() + 4));
    Put16(header, 0);  // comment length
    Put16(header, 0);  // disk number start
    Put16(header, 0);  // internal attributes
    Put32(header, 0);  // external attributes
    Put32(header, offset_wide ? kMax32 : static_cast<std::uint32_t>(entry.offset));
    header += entry.name.bytes;
    if (!extra.empty()) {
      Put16(header, kZip64ExtraId);
      Put16(header, static_cast<std::uint16_t>(extra.size()));
      header += extra;
    }
    if (!sink_->Write(header)) return Fail(ZipWriteStatus::WriteFailed);
  }
  // Taken before the end records are added, so it covers the central headers alone.
  const std::uint64_t directory_size = sink_->Position() - directory_offset;
  const std::uint64_t count = entries_.size();

  std::string end;
  // Reaching a maximum is enough, because that value in the classic record is itself the Zip64
  // mark.
  if (count >= kMax16 || directory_size >= kMax32 || directory_offset >= kMax32) {
    const std::uint64_t zip64_end_offset = sink_->Position();
    Put32(end, kZip64EndSignature);
    // 2 + 2 + 4 + 4 + 4 × 8 = 44; the signature and this length field are not counted.
    Put64(end, 44);  // size of the rest of this record
    Put16(end, kVersionMadeBy);
    Put16(end, kVersionZip64);
    Put32(end, 0);  // this disk
    Put32(end, 0);  // disk of the central directory
    Put64(end, count);
    Put64(end, count);
    Put64(end, directory_size);
    Put64(end, directory_offset);
    Put32(end, kZip64LocatorSignature);
    Put32(end, 0);  // disk of the Zip64 end record
    Put64(end, zip64_end_offset);
    Put32(end, 1);  // total disks
  }
  // The classic record is written in either case, and values too large for it are replaced by the
  // marks.
  const auto count16 = static_cast<std::uint16_t>(std::min<std::uint64_t>(count, kMax16));
  Put32(end, kEndSignature);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, count16);
  Put16(end, count16);
  Put32(end, Clamp32(directory_size));
  Put32(end, Clamp32(directory_offset));
  Put16(end, 0);  // comment length
  // Buffered bytes may reach the file only during Close, so a full disk can first show here;
  // success is reported only after it.
  if (!sink_->Write(end) || !sink_->Close()) return Fail(ZipWriteStatus::WriteFailed);
  return ZipWriteStatus::Ok;
}

}  // namespace quillon

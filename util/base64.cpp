#include "util/base64.h"

#include <array>
#include <cstring>
#include <memory>

#include "platform/files.h"

namespace quillon {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineLength = 76;
constexpr std::size_t kBytesPerLine = 57;  // 19 groups of 3 bytes

// Two alphabet characters for every 12-bit value: one lookup per half group.
struct PairTable {
  char pairs[4096][2];
  constexpr PairTable() : pairs() {
    for (int i = 0; i < 4096; ++i) {
      pairs[i][0] = kAlphabet[i >> 6];
      pairs[i][1] = kAlphabet[i & 63];
    }
  }
};
constexpr PairTable kPairs;

// Appends the 4-character groups for bytes; count is a multiple of 3 except
// for the final call.
char* EncodeGroups(const unsigned char* in, std::size_t count, char* out) {
  std::size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const std::uint32_t triple =
        (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    std::memcpy(out, kPairs.pairs[triple >> 12], 2);
    std::memcpy(out + 2, kPairs.pairs[triple & 0xFFF], 2);
    out += 4;
  }
  const std::size_t rest = count - i;
  if (rest != 0) {
    const std::uint32_t b1 = in[i];
    const std::uint32_t b2 = rest == 2 ? in[i + 1] : 0;
    *out++ = kAlphabet[b1 >> 2];
    *out++ = kAlphabet[((b1 & 3) << 4) | (b2 >> 4)];
    *out++ = rest == 2 ? kAlphabet[(b2 & 15) << 2] : '=';
    *out++ = '=';
  }
  return out;
}

}  // namespace

std::size_t Base64::EncodedSize(std::size_t byte_count) {
  const std::size_t characters = (byte_count + 2) / 3 * 4;
  // CR LF after every full line, the last one included when it is full.
  return characters + characters / kLineLength * 2;
}

void Base64::EncodeWithLineBreaks(std::string_view bytes, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + EncodedSize(bytes.size()));
  char* cursor = out.data() + start;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t chunk = std::min(kBytesPerLine, bytes.size() - done);
    cursor = EncodeGroups(in + done, chunk, cursor);
    done += chunk;
    // A line is full after 19 groups, the final padded group included: 55
    // and 56 bytes also end with CR LF.
    if ((chunk + 2) / 3 == kBytesPerLine / 3) {
      *cursor++ = '\r';
      *cursor++ = '\n';
    }
  }
}

bool Base64::AppendFile(const std::wstring& path, std::string& out) {
  // A file that is missing, or that cannot be opened or read whole, adds
  // nothing: encoding zeros in its place would mail a corrupted attachment.
  const std::size_t start = out.size();
  auto file = platform::InputFile::Open(path);
  if (!file) return false;
  const auto size = file->Size();
  if (!size || *size > SIZE_MAX / 2) return false;
  const auto length = static_cast<std::size_t>(*size);
  out.reserve(start + EncodedSize(length));
  // Read in whole lines' worth of bytes so lines never straddle chunks.
  constexpr std::size_t kChunk = kBytesPerLine * 16384;  // about 0.9 MB
  auto buffer = std::make_unique<char[]>(kChunk);
  std::size_t total = 0;
  for (;;) {
    std::size_t filled = 0;
    while (filled < kChunk) {
      const auto got = file->Read(buffer.get() + filled, kChunk - filled);
      if (!got) {
        out.resize(start);
        return false;
      }
      if (*got == 0) break;
      filled += *got;
    }
    EncodeWithLineBreaks(std::string_view(buffer.get(), filled), out);
    total += filled;
    if (filled < kChunk) break;
  }
  // The length taken at the start is the file's length: a file that shrank
  // while read is no longer that file.
  if (total < length) {
    out.resize(start);
    return false;
  }
  return true;
}

std::string Base64::EncodeFile(const std::wstring& path) const {
  std::string text;
  AppendFile(path, text);
  return text;
}

std::string Base64Encode(std::string_view bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  EncodeGroups(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
  return out;
}

std::string Base64Decode(std::string_view text) {
  static const std::array<int, 256> kValues = [] {
    std::array<int, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
    return values;
  }();
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (char ch : text) {
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') continue;
    const int value = kValues[static_cast<unsigned char>(ch)];
    if (value < 0) break;  // '=' or a character outside the alphabet ends the data
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out += static_cast<char>((bits >> bit_count) & 0xFF);
    }
  }
  return out;
}

}  // namespace quillon

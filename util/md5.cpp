// RFC 1321 without change; all word arithmetic is modulo 2^32.
#include "util/md5.h"

#include <cstring>

#include "platform/text.h"

namespace quillon {
namespace {

// One added constant per step, looked up by step number in Transform; with a single digit changed,
// the digests would no longer match other MD5 programs.
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// One row per round of 16 steps. The values run from 4 to 23, inside the range RotateLeft needs.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must be 1 to 31: at 0 the right shift would be by 32 bits, which is undefined for a 32-bit
// value.
std::uint32_t RotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// One ANSI byte per character; a character the code page writes with two
// bytes contributes 0.
std::string AnsiBytesOnePerCharacter(std::wstring_view text) {
  std::string bytes = platform::ToAnsi(text);
  if (bytes.size() == text.size()) return bytes;
  // The lengths differ, so each character is converted alone; the result then has exactly as many
  // bytes as the text has characters.
  bytes.clear();
  for (wchar_t ch : text) {
    const std::string one = platform::ToAnsi(std::wstring_view(&ch, 1));
    bytes += one.size() == 1 ? one[0] : '\0';
  }
  return bytes;
}

}  // namespace

// Must run before the first Feed of a text, because Finish leaves the last digest in state_ and
// the last count in byte_count_.
void clsMD5::Start() {
  state_ = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  buffer_.fill(0);
  byte_count_ = 0;
}

void clsMD5::Transform(const std::uint8_t* block) {
  std::uint32_t words[16];
  for (int i = 0; i < 16; ++i) {
    // Low byte first, whatever the processor's own order: bytes 01 02 03 04 become 0x04030201.
    words[i] = std::uint32_t{block[i * 4]} | (std::uint32_t{block[i * 4 + 1]} << 8) |
               (std::uint32_t{block[i * 4 + 2]} << 16) | (std::uint32_t{block[i * 4 + 3]} << 24);
  }
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int step = 0; step < 64; ++step) {
    std::uint32_t f;
    int g;
    if (step < 16) {
      f = (b & c) | (~b & d);
      g = step;
    } else if (step < 32) {
      f = (d & b) | (~d & c);
      // Each round uses all 16 words once, in its own order; this one starts with words 1, 6 and
      // 11.
      g = (5 * step + 1) % 16;
    } else if (step < 48) {
      f = b ^ c ^ d;
      g = (3 * step + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * step) % 16;
    }
    const std::uint32_t rotated = b + RotateLeft(a + f + kSine[step] + words[g], kShift[step]);
    a = d;
    d = c;
    c = b;
    b = rotated;
  }
  // Adding to the old state, not replacing it, makes each block's result depend on all blocks
  // before it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void clsMD5::Feed(const std::uint8_t* bytes, std::size_t count) {
  // The buffer's fill level is derived from the count, so it is taken before the count grows.
  // Feeding 70 bytes after Start runs one Transform and leaves 6 bytes waiting.
  std::size_t used = static_cast<std::size_t>(byte_count_ % 64);
  byte_count_ += count;
  while (count > 0) {
    const std::size_t take = std::min(count, 64 - used);
    std::memcpy(buffer_.data() + used, bytes, take);
    used += take;
    bytes += take;
    count -= take;
    if (used == 64) {
      Transform(buffer_.data());
      used = 0;
    }
  }
}

void clsMD5::Finish(std::array<std::uint8_t, 16>& digest) {
  // Taken before the padding is fed, since Feed counts those bytes too.
  const std::uint64_t bit_length = byte_count_ * 8;
  const std::size_t used = static_cast<std::size_t>(byte_count_ % 64);
  // 0x80, zeros up to 56 mod 64 (a whole block when already at 56), length.
  const std::size_t padding = used < 56 ? 56 - used : 120 - used;
  // Padding is 1 to 64 bytes, so 72 hold it and the length. After 3 bytes it is 53, and 3 + 53 + 8
  // fills one block; after 60 bytes it is 60, which ends at 128.
  std::uint8_t tail[72] = {0x80};
  for (int i = 0; i < 8; ++i) tail[padding + i] = static_cast<std::uint8_t>(bit_length >> (8 * i));
  Feed(tail, padding + 8);
  for (int word = 0; word < 4; ++word) {
    for (int i = 0; i < 4; ++i) {
      digest[word * 4 + i] = static_cast<std::uint8_t>(state_[word] >> (8 * i));
    }
  }
}

std::string clsMD5::DigestStrToHexStr(std::wstring_view SourceString) {
  Start();
  const std::string bytes = AnsiBytesOnePerCharacter(SourceString);
  Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  std::array<std::uint8_t, 16> digest{};
  Finish(digest);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(32);
  for (std::uint8_t byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

}  // namespace quillon

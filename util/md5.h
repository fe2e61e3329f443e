#pragma once
// MD5 (RFC 1321) of a text's ANSI bytes, as 32 upper-case hex digits.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

class clsMD5 {
 public:
  // One ANSI byte per character; a character that needs two bytes in the
  // ANSI code page contributes the byte 0. Resets its state on every call.
  std::string DigestStrToHexStr(std::wstring_view SourceString);

 private:
  void Start();
  void Feed(const std::uint8_t* bytes, std::size_t count);
  void Finish(std::array<std::uint8_t, 16>& digest);
  void Transform(const std::uint8_t* block);

  std::array<std::uint32_t, 4> state_{};
  std::array<std::uint8_t, 64> buffer_{};
  std::uint64_t byte_count_ = 0;
};

}  // namespace quillon

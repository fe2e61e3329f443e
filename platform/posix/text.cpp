// The host's ANSI code page is Windows-1252.
#include "platform/text.h"

#include <array>

namespace quillon::platform {
namespace {

// 0x80..0x9F of Windows-1252; 0 marks the five bytes it leaves undefined,
// which map to the C1 control of the same value, as Windows does.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

wchar_t DecodeByte(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F && kHigh[byte - 0x80] != 0) {
    return static_cast<wchar_t>(kHigh[byte - 0x80]);
  }
  return static_cast<wchar_t>(byte);
}

char EncodeChar(wchar_t ch) {
  const auto code = static_cast<std::uint32_t>(ch);
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == 0 ? code == 0x80 + i : kHigh[i] == code) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

std::string ToAnsi(std::wstring_view text) {
  std::string result;
  result.reserve(text.size());
  for (wchar_t ch : text) result += EncodeChar(ch);
  return result;
}

std::wstring FromAnsi(std::string_view bytes) {
  std::wstring result;
  result.reserve(bytes.size());
  for (char byte : bytes) result += DecodeByte(static_cast<unsigned char>(byte));
  return result;
}

}  // namespace quillon::platform

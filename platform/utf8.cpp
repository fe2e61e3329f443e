/*
 * Converts between wide text and UTF-8 one code point at a time. ToUtf8 joins surrogate pairs and
 * hands each code point to AppendUtf8; FromUtf8 gathers a code point from its bytes and hands it
 * to AppendWide, which splits it again where wchar_t has 16 bits. Neither direction reports
 * failure: what cannot be converted becomes U+FFFD.
 */
#include "platform/utf8.h"

#include <cstdint>

namespace quillon::platform {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(std::uint32_t code) { return code >= 0xD800 && code < 0xDC00; }
bool IsLowSurrogate(std::uint32_t code) { return code >= 0xDC00 && code < 0xE000; }

// Expects a code point up to 0x10FFFF that is no surrogate; ToUtf8 replaces others first. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void AppendWide(std::wstring& out, std::uint32_t code) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper ten bits (0x3D) give D83D and lower ten (0x200) give
      // DE00.
      code -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (code >> 10));
      out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(code);
}

}  // namespace

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto code = static_cast<std::uint32_t>(text[i]);
    if (IsHighSurrogate(code) && i + 1 < text.size() &&
        IsLowSurrogate(static_cast<std::uint32_t>(text[i + 1]))) {
      // The reverse of AppendWide: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
      // ++i skips the low half.
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(code) || IsLowSurrogate(code) || code > 0x10FFFF) {
      code = kReplacement;
    }
    AppendUtf8(out, code);
  }
  return out;
}

std::wstring FromUtf8(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // The number of continuation bytes the lead calls for; 4 marks a byte that cannot start a
    // sequence.
    const std::size_t extra = lead < 0x80   ? 0
                              : lead < 0xC2 ? 4  // a continuation byte or an overlong lead
                              : lead < 0xE0 ? 1
                              : lead < 0xF0 ? 2
                              : lead < 0xF5 ? 3
                                            : 4;
    if (extra == 4) {
      AppendWide(out, kReplacement);
      ++i;
      continue;
    }
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes.
    std::uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    std::size_t k = 1;
    for (; k <= extra && i + k < bytes.size(); ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) break;
      code = (code << 6) | (next & 0x3F);
    }
    if (k <= extra) {
      // Cut off: the bytes read so far stand for one U+FFFD.
      AppendWide(out, kReplacement);
      // k stops at the byte that broke the sequence, which is then read as a new lead: E2 82 41
      // gives U+FFFD and "A".
      i += k;
      continue;
    }
    i += extra + 1;
    // E0 80 80 decodes to 0 and is refused here. Two-byte forms need no test, as the lowest lead
    // let through, C2, already gives 0x80.
    const bool overlong = (extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000);
    const bool invalid = IsHighSurrogate(code) || IsLowSurrogate(code) || code > 0x10FFFF;
    AppendWide(out, overlong || invalid ? kReplacement : code);
  }
  return out;
}

}  // namespace quillon::platform

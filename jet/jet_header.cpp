#include "jet/jet_header.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace quillon::jet {
namespace {

constexpr std::size_t kHeaderBytes = 0x98;
constexpr std::size_t kMaskedStart = 0x18;
constexpr std::size_t kMaskedLength = 128;
constexpr std::size_t kVersionOffset = 0x14;
constexpr std::uint8_t kJet4 = 1;
constexpr std::size_t kDatabaseKeyOffset = 0x3E;
constexpr std::size_t kPasswordOffset = 0x42;
constexpr std::size_t kPasswordBytes = 40;  // 20 UTF-16LE characters
constexpr std::size_t kCreationDateOffset = 0x72;
// Bytes 0x18..0x97 of every Jet 4 header are masked with RC4 under this key.
constexpr std::array<std::uint8_t, 4> kHeaderKey = {0xC7, 0xDA, 0x39, 0x6B};
constexpr std::string_view kSignature("\x00\x01\x00\x00Standard Jet DB", 19);

void Rc4(const std::array<std::uint8_t, 4>& key, std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, 256> state{};
  for (std::size_t i = 0; i < state.size(); ++i) state[i] = static_cast<std::uint8_t>(i);
  std::size_t j = 0;
  for (std::size_t i = 0; i < state.size(); ++i) {
    j = (j + state[i] + key[i % key.size()]) & 0xFF;
    std::swap(state[i], state[j]);
  }
  std::size_t a = 0;
  std::size_t b = 0;
  for (std::size_t n = 0; n < size; ++n) {
    a = (a + 1) & 0xFF;
    b = (b + state[a]) & 0xFF;
    std::swap(state[a], state[b]);
    data[n] ^= state[(state[a] + state[b]) & 0xFF];
  }
}

}  // namespace

HeaderCheck CheckHeader(Bytes page0, std::wstring_view password) {
  if (page0.size() < kHeaderBytes ||
      std::memcmp(page0.data(), kSignature.data(), kSignature.size()) != 0) {
    return HeaderCheck::Unknown;
  }
  // Jet 3 files keep the password otherwise and have 2048-byte pages; the
  // Access 2007 and later formats say "Standard ACE DB" instead.
  if (page0[kVersionOffset] != kJet4) return HeaderCheck::Unknown;

  std::array<std::uint8_t, kHeaderBytes> page{};
  std::memcpy(page.data(), page0.data(), page.size());
  Rc4(kHeaderKey, page.data() + kMaskedStart, kMaskedLength);

  double created = 0;
  std::memcpy(&created, page.data() + kCreationDateOffset, sizeof created);
  // The stored characters are masked once more with the creation date's
  // whole days as a little-endian 32-bit number.
  std::array<std::uint8_t, 4> day_mask{};
  if (std::isfinite(created) && std::fabs(created) < 2147483647.0) {
    const auto days = static_cast<std::uint32_t>(static_cast<std::int32_t>(created));
    for (std::size_t i = 0; i < day_mask.size(); ++i) {
      day_mask[i] = static_cast<std::uint8_t>(days >> (8 * i));
    }
  }
  std::wstring stored;
  for (std::size_t i = 0; i < kPasswordBytes; i += 2) {
    const auto low = page[kPasswordOffset + i] ^ day_mask[i % 4];
    const auto high = page[kPasswordOffset + i + 1] ^ day_mask[(i + 1) % 4];
    const auto ch = static_cast<wchar_t>(low | (high << 8));
    if (ch == 0) break;
    stored += ch;
  }
  if (!stored.empty() && stored != password) return HeaderCheck::WrongPassword;

  // A non-zero database key means every other page is RC4-encrypted.
  for (std::size_t i = 0; i < 4; ++i) {
    if (page[kDatabaseKeyOffset + i] != 0) return HeaderCheck::Unknown;
  }
  return HeaderCheck::Jet4;
}

}  // namespace quillon::jet

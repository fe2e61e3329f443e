#pragma once
// Little-endian numbers read from a byte range, every read checked against
// the range's end: a file's offsets are never trusted.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillon::jet {

using Bytes = std::span<const std::uint8_t>;

// The n bytes at an offset; nothing when they do not all lie in the range.
inline std::optional<Bytes> Slice(Bytes bytes, std::size_t at, std::size_t n) {
  if (at > bytes.size() || n > bytes.size() - at) return std::nullopt;
  return bytes.subspan(at, n);
}

inline std::optional<std::uint64_t> LittleEndian(Bytes bytes, std::size_t at, std::size_t n) {
  const auto field = Slice(bytes, at, n);
  if (!field) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = n; i-- > 0;) value = (value << 8) | (*field)[i];
  return value;
}

inline std::optional<std::uint8_t> U8(Bytes bytes, std::size_t at) {
  if (at >= bytes.size()) return std::nullopt;
  return bytes[at];
}

inline std::optional<std::uint16_t> U16(Bytes bytes, std::size_t at) {
  const auto value = LittleEndian(bytes, at, 2);
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

inline std::optional<std::uint32_t> U32(Bytes bytes, std::size_t at) {
  const auto value = LittleEndian(bytes, at, 4);
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

}  // namespace quillon::jet

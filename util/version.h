/*
 * Holds the program version, 11.7.0, as three compile-time integers.
 */
#pragma once
namespace quillon {
inline constexpr int kVersionMajor = 11;
inline constexpr int kVersionMinor = 7;
inline constexpr int kVersionRevision = 0;
}  // namespace quillon

/*
 * Hashes a buffer already in memory with one Update and returns FinishHex's text, so a failed hash
 * comes back as an empty string.
 */
#include "platform/sha256.h"

namespace quillon::platform {

std::string Sha256Hex(std::string_view bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return hash.FinishHex();
}

}  // namespace quillon::platform

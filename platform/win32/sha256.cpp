#include "platform/sha256.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>

#include <limits>

namespace quillon::platform {
namespace {

bool Succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

// CNG's hash object, fed in pieces (BCryptHash would want the whole input
// at once). A hash object without a caller's buffer needs Windows 7.
struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = false;

  ~State() {
    if (hash) BCryptDestroyHash(hash);
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ok =
      Succeeded(
          BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
      Succeeded(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0));
}

Sha256::~Sha256() = default;

void Sha256::Update(const char* data, std::size_t size) {
  while (state_->ok && size > 0) {
    const auto piece = static_cast<ULONG>(
        size < std::numeric_limits<ULONG>::max() ? size : std::numeric_limits<ULONG>::max());
    state_->ok = Succeeded(
        BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data)), piece, 0));
    data += piece;
    size -= piece;
  }
}

std::string Sha256::FinishHex() {
  UCHAR digest[32];
  const bool finished =
      state_->ok && Succeeded(BCryptFinishHash(state_->hash, digest, sizeof digest, 0));
  state_->ok = false;
  if (!finished) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const UCHAR byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0F];
  }
  return hex;
}

}  // namespace quillon::platform

/*
 * Computes a SHA-256 digest piece by piece through OpenSSL's EVP interface. One flag records
 * whether the context was set up and every step so far worked; after a failure later updates do
 * nothing and the final result is empty.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

namespace quillon::platform {

struct Sha256::State {
  struct FreeContext {
    void operator()(EVP_MD_CTX* freed) const { EVP_MD_CTX_free(freed); }
  };
  std::unique_ptr<EVP_MD_CTX, FreeContext> context{EVP_MD_CTX_new()};
  bool ok = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ok =
      state_->context && EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr) == 1;
}

// Defined here because destroying the state needs its complete type.
Sha256::~Sha256() = default;

void Sha256::Update(const char* data, std::size_t size) {
  if (state_->ok && size > 0) {
    state_->ok = EVP_DigestUpdate(state_->context.get(), data, size) == 1;
  }
}

std::string Sha256::FinishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool finished =
      state_->ok && EVP_DigestFinal_ex(state_->context.get(), digest, &length) == 1;
  // The context is used up, so a second call returns empty text and later updates are ignored.
  state_->ok = false;
  if (!finished) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace quillon::platform

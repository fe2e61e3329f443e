#pragma once
// SHA-256 (FIPS 180-4) from the system's own cryptography: CNG on Windows,
// OpenSSL's libcrypto on the host. Fed in pieces, so a file is hashed as it
// streams past.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quillon::platform {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const char* data, std::size_t size);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // The digest as 64 lower-case hexadecimal digits; ends the hash. Empty when
  // the system's hash failed, which no real digest equals.
  std::string FinishHex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The lower-case hex digest of bytes.
std::string Sha256Hex(std::string_view bytes);

}  // namespace quillon::platform

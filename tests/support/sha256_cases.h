#pragma once
// Known SHA-256 digests (FIPS 180-4 examples and NIST's long message), for
// the host's and the Windows build's hash alike.
#include <string>
#include <vector>

namespace quillon::test {

struct Sha256Case {
  const char* label;
  std::string input;
  const char* digest;
};

inline std::vector<Sha256Case> Sha256Cases() {
  return {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two_blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"million_a", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
}

}  // namespace quillon::test

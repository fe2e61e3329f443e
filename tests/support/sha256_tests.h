#pragma once
// Known SHA-256 digests (FIPS 180-4 examples and NIST's long message),
// compiled into the host's tests (OpenSSL) and the Windows tests (CNG).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/sha256.h"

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

namespace quillon::platform {
namespace {

// Whole, and fed in pieces that cut across the 64-byte blocks.
TEST(Sha256Test, KnownDigestsWholeAndInPieces) {
  for (const auto& c : test::Sha256Cases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Sha256Hex(c.input), c.digest);
    Sha256 pieces;
    for (std::size_t at = 0; at < c.input.size(); at += 63) {
      pieces.Update(std::string_view(c.input).substr(at, 63));
    }
    EXPECT_EQ(pieces.FinishHex(), c.digest);
  }
}

}  // namespace
}  // namespace quillon::platform

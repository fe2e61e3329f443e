#include "platform/sha256.h"

#include <gtest/gtest.h>

#include "tests/support/sha256_cases.h"

namespace quillon::platform {
namespace {

// CNG under Wine: whole, and fed in pieces that cut across the 64-byte blocks.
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

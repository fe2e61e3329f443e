// The TCP client's output queue: whatever the sizes of the sends and of the
// partial writes, the bytes come out once each and in order.
#include "platform/tcp_output_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon::platform {
namespace {

TEST(TcpOutputQueueTest, PartialWritesKeepEveryByteInOrder) {
  struct Case {
    std::vector<std::size_t> appends;
    std::size_t write_size;
  };
  const Case cases[] = {
      {{1, 2, 3, 76, 76, 76}, 5},
      {{200000}, 70000},
      {{10, 100000, 10, 70000, 1}, 65536},
      {{65536, 65536, 1}, 1000000},
  };
  for (const auto& c : cases) {
    TcpOutputQueue queue;
    std::string expected;
    char next = 0;
    for (std::size_t size : c.appends) {
      std::string piece(size, '\0');
      for (auto& ch : piece) ch = next++;
      expected += piece;
      queue.Append(piece);
    }
    EXPECT_EQ(queue.Size(), expected.size());
    std::string written;
    while (!queue.Empty()) {
      const auto pending = queue.Pending();
      ASSERT_FALSE(pending.empty());
      const std::size_t n = std::min(pending.size(), c.write_size);
      written.append(pending.substr(0, n));
      queue.Consume(n);
    }
    EXPECT_EQ(written, expected);
  }
}

}  // namespace
}  // namespace quillon::platform

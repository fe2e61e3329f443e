// The TCP client's output queue: whatever the sizes of the sends, of a
// source's pieces and of the partial writes, the bytes come out once each and
// in order; a source is pulled only when its turn has come; a failing source
// stops the queue.
#include "net/tcp_output_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon::net {
namespace {

// Gives its bytes in pieces of the listed sizes (0: a pull that yields
// nothing yet), then ends or fails.
class PieceSource final : public TcpSendSource {
 public:
  PieceSource(std::string bytes, std::vector<std::size_t> pieces, bool fail_at_end, int* pulls)
      : bytes_(std::move(bytes)), pieces_(std::move(pieces)), fail_(fail_at_end), pulls_(pulls) {}

  Status Pull(std::string& out) override {
    ++*pulls_;
    if (next_ < pieces_.size()) {
      const std::size_t n = std::min(pieces_[next_++], bytes_.size() - at_);
      out.append(bytes_, at_, n);
      at_ += n;
      return Status::More;
    }
    if (fail_) return Status::Failed;
    out.append(bytes_, at_);  // the rest comes with the end
    at_ = bytes_.size();
    return Status::End;
  }
  std::int32_t FailureNumber() const override { return 5; }
  std::wstring FailureText() const override { return L"Input/output error"; }

 private:
  std::string bytes_;
  std::vector<std::size_t> pieces_;
  std::size_t next_ = 0;
  std::size_t at_ = 0;
  bool fail_;
  int* pulls_;
};

std::string Bytes(std::size_t size, char& next) {
  std::string piece(size, '\0');
  for (auto& ch : piece) ch = next++;
  return piece;
}

// Writes everything out of the queue, write_size bytes at most at a time.
std::string Drain(TcpOutputQueue& queue, std::size_t write_size, bool* failed = nullptr) {
  std::string written;
  while (!queue.Empty()) {
    const auto front = queue.Pending();
    if (front.failed != nullptr) {
      if (failed != nullptr) *failed = true;
      break;
    }
    if (front.bytes.empty()) break;
    const std::size_t n = std::min(front.bytes.size(), write_size);
    written.append(front.bytes.substr(0, n));
    queue.Consume(n);
  }
  return written;
}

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
      const std::string piece = Bytes(size, next);
      expected += piece;
      queue.Append(piece);
    }
    EXPECT_EQ(queue.Size(), expected.size());
    EXPECT_EQ(Drain(queue, c.write_size), expected);
  }
}

TEST(TcpOutputQueueTest, SourceBytesComeInTheirTurnWithSendsBeforeAndAfter) {
  struct Case {
    std::vector<std::size_t> pieces;  // the source's pieces; the rest comes with its end
    std::size_t source_size;
    std::size_t write_size;
  };
  const Case cases[] = {
      {{}, 0, 7},                      // an empty source
      {{0, 0, 5}, 5, 3},               // pulls that give nothing yet
      {{100, 1, 70000}, 80000, 4096},  // the rest with the end
      {{65536, 65536}, 131072, 1000000},
  };
  for (const auto& c : cases) {
    TcpOutputQueue queue;
    char next = 0;
    const std::string before = Bytes(10, next);
    const std::string data = Bytes(c.source_size, next);
    const std::string after = Bytes(20, next);
    int pulls = 0;
    queue.Append(before);
    queue.Append(std::make_unique<PieceSource>(data, c.pieces, false, &pulls));
    queue.Append(after);
    EXPECT_EQ(pulls, 0) << "pulled before its turn";
    EXPECT_EQ(Drain(queue, c.write_size), before + data + after);
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Size(), 0u);
  }
}

TEST(TcpOutputQueueTest, HoldsOnePieceOfASourceAtATime) {
  TcpOutputQueue queue;
  char next = 0;
  const std::string data = Bytes(300000, next);
  int pulls = 0;
  queue.Append(
      std::make_unique<PieceSource>(data, std::vector<std::size_t>(10, 30000), false, &pulls));
  std::string written;
  while (!queue.Empty()) {
    const auto front = queue.Pending();
    ASSERT_EQ(front.failed, nullptr);
    EXPECT_LE(queue.Size(), 30000u);
    written.append(front.bytes.substr(0, 1000));
    queue.Consume(std::min<std::size_t>(1000, front.bytes.size()));
  }
  EXPECT_EQ(written, data);
  EXPECT_EQ(pulls, 11);
}

TEST(TcpOutputQueueTest, FailingSourceStopsTheQueueAfterItsGoodBytes) {
  TcpOutputQueue queue;
  char next = 0;
  const std::string data = Bytes(5000, next);
  int pulls = 0;
  queue.Append("DATA\r\n");
  queue.Append(std::make_unique<PieceSource>(data, std::vector<std::size_t>{3000}, true, &pulls));
  queue.Append("after\r\n");
  bool failed = false;
  EXPECT_EQ(Drain(queue, 512, &failed), "DATA\r\n" + data.substr(0, 3000));
  EXPECT_TRUE(failed);
  const auto front = queue.Pending();
  ASSERT_NE(front.failed, nullptr);
  EXPECT_EQ(front.failed->FailureText(), L"Input/output error");
  queue.Clear();
  EXPECT_TRUE(queue.Empty());
}

}  // namespace
}  // namespace quillon::net

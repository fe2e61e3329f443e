/*
 * Carries a connection's bytes both ways between a platform client's socket calls and the owner's
 * event handlers. Sends join output_, which Flush writes from a posted task or straight after
 * OnConnect; received bytes gather in input_ until GetData takes them. A handler may close or
 * reconnect while it runs, so generation_ rises whenever a connection is closed, fails or begins,
 * and code resuming after a callback or from the event loop compares it first.
 */
#include "platform/tcp_client_common.h"

#include <utility>

#include "platform/event_loop.h"

namespace quillon::platform {

void BufferedTcpClient::SendData(std::string_view bytes) {
  if (bytes.empty() || (state_ != TcpState::Connecting && state_ != TcpState::Connected)) return;
  output_.Append(bytes);
  // Written at the next pump, so the sends of one handler share system calls.
  if (state_ == TcpState::Connected) PostFlush();
}

void BufferedTcpClient::SendFrom(std::unique_ptr<TcpSendSource> source) {
  if (!source || (state_ != TcpState::Connecting && state_ != TcpState::Connected)) return;
  output_.Append(std::move(source));
  if (state_ == TcpState::Connected) PostFlush();
}

// Keeps at most one flush waiting, however many sends ask for it. The task holds only a weak_ptr
// to alive_, because the client may be gone before the loop runs it.
void BufferedTcpClient::PostFlush() {
  if (flush_posted_) return;
  flush_posted_ = true;
  const auto generation = generation_;
  UiEventLoop().post([this, alive = std::weak_ptr<int>(alive_), generation] {
    // The alive test comes first: generation_ is a member and may be read only while the client
    // exists.
    if (alive.expired() || generation != generation_) return;
    // Cleared before Flush, which has to be able to post the next round when its budget runs out.
    flush_posted_ = false;
    Flush();
  });
}

void BufferedTcpClient::Flush() {
  if (state_ != TcpState::Connected) return;
  std::size_t written = 0;
  for (;;) {
    const TcpOutputQueue::Front front = output_.Pending();
    if (front.failed != nullptr) {
      // The data cannot be completed: the connection ends here, so the peer
      // sees a cut-off stream rather than a whole-looking one.
      Fail(front.failed->FailureNumber(), front.failed->FailureText());
      return;
    }
    if (front.bytes.empty()) break;
    const IoResult result = WriteSome(front.bytes);
    if (result.error != 0) {
      Fail(result.error);
      return;
    }
    // Would block: the socket's writable event brings the next flush.
    if (result.would_block || result.count == 0) break;
    output_.Consume(result.count);
    bytes_sent_ += result.count;
    written += result.count;
    // A long queue gives way to the event loop after each budget's worth; the posted flush goes on
    // from the front of the queue.
    if (written >= kFlushBudget) {
      PostFlush();
      break;
    }
  }
  // Reached when the queue is drained, the socket is full or the budget is spent. The Fail paths
  // return earlier, with the queue already cleared.
  OutputWaiting(!output_.Empty());
}

std::string BufferedTcpClient::GetData() {
  std::string data;
  data.swap(input_);
  // These were the last bytes of a stream the peer ended, so the socket can go now. The swap has
  // to come first, since ReleaseSocket clears input_.
  if (state_ == TcpState::PeerClosed) ReleaseSocket();
  return data;
}

void BufferedTcpClient::Close() {
  ReleaseSocket();
  ++generation_;
}

bool BufferedTcpClient::BeginConnect(std::int32_t port, int invalid_argument_error) {
  Close();
  // Raised before PostError captures it; otherwise the port error would count as stale and never
  // arrive.
  ++generation_;
  state_ = TcpState::Connecting;
  bytes_sent_ = 0;
  if (port < 0 || port > 65535) {
    PostError(invalid_argument_error);
    return false;
  }
  return true;
}

void BufferedTcpClient::AnnounceConnect() {
  const auto generation = generation_;
  if (events_ != nullptr) events_->OnConnect();
  // A changed generation means OnConnect closed or replaced this connection, and flushing would
  // act on the wrong one.
  if (generation == generation_) Flush();
}

void BufferedTcpClient::PostError(int number) { PostError(number, DescribeError(number)); }

void BufferedTcpClient::PostError(int number, std::wstring description) {
  const auto generation = generation_;
  UiEventLoop().post([this, alive = std::weak_ptr<int>(alive_), generation, number,
                      description = std::move(description)] {
    if (alive.expired() || generation != generation_) return;
    Fail(number, description);
  });
}

void BufferedTcpClient::Fail(int number, const std::wstring& description) {
  // The state is settled before OnError runs, so the handler finds a closed client and can connect
  // again at once.
  ReleaseSocket();
  ++generation_;
  if (events_ != nullptr) events_->OnError(number, description);
}

void BufferedTcpClient::Receive(bool read_all, bool peer_closed, int close_error) {
  if (state_ != TcpState::Connected) return;
  std::size_t received = 0;
  int error = 0;
  char chunk[64 * 1024];
  while (read_all || received < kMaxReadPerEvent) {
    const IoResult result = ReadSome(chunk, sizeof chunk);
    if (result.count > 0) {
      input_.append(chunk, result.count);
      received += result.count;
      continue;
    }
    if (result.end_of_stream) peer_closed = true;
    if (result.error != 0) error = result.error;
    break;
  }
  // An error that came with the close event outranks one found while reading.
  FinishReceive(received, close_error != 0 ? close_error : error, peer_closed);
}

void BufferedTcpClient::FinishReceive(std::size_t received, int error, bool peer_closed) {
  const auto generation = generation_;
  if (received > 0 && events_ != nullptr) {
    // Reports all unread bytes, not just the new ones: 100 left over plus 50 received gives 150.
    events_->OnDataArrival(static_cast<std::int64_t>(input_.size()));
    if (generation != generation_) return;
  }
  // Tested after the data event, because Fail empties input_ and the handler's chance to read is
  // gone by then.
  if (error != 0) {
    Fail(error);
    return;
  }
  if (peer_closed) {
    StopWatchingSocket();
    output_.Clear();
    state_ = TcpState::PeerClosed;
    // With unread input the state stays PeerClosed until GetData; with none it is Closed before
    // OnClose runs.
    if (input_.empty()) ReleaseSocket();
    if (events_ != nullptr) events_->OnClose();
  }
}

void BufferedTcpClient::ReleaseSocket() {
  DiscardSocket();
  output_.Clear();
  input_.clear();
  state_ = TcpState::Closed;
  // A stale flush returns without clearing this flag, so leaving it set would stop every PostFlush
  // of the next connection.
  flush_posted_ = false;
}

}  // namespace quillon::platform

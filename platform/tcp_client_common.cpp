#include "platform/tcp_client_common.h"

#include <utility>

#include "platform/event_loop.h"

namespace quillon::platform {

void BufferedTcpClient::SendData(std::string_view bytes) {
  if (bytes.empty() || (state_ != TcpState::Connecting && state_ != TcpState::Connected)) return;
  output_.Append(bytes);
  // Written at the next pump, so the sends of one handler share system calls.
  if (state_ == TcpState::Connected && !flush_posted_) {
    flush_posted_ = true;
    const auto generation = generation_;
    UiEventLoop().post([this, alive = std::weak_ptr<int>(alive_), generation] {
      if (alive.expired() || generation != generation_) return;
      flush_posted_ = false;
      Flush();
    });
  }
}

std::string BufferedTcpClient::GetData() {
  std::string data;
  data.swap(input_);
  if (state_ == TcpState::PeerClosed) ReleaseSocket();
  return data;
}

void BufferedTcpClient::Close() {
  ReleaseSocket();
  ++generation_;
}

bool BufferedTcpClient::BeginConnect(std::int32_t port, int invalid_argument_error) {
  Close();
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
  ReleaseSocket();
  ++generation_;
  if (events_ != nullptr) events_->OnError(number, description);
}

void BufferedTcpClient::FinishReceive(std::size_t received, int error, bool peer_closed) {
  const auto generation = generation_;
  if (received > 0 && events_ != nullptr) {
    events_->OnDataArrival(static_cast<std::int64_t>(input_.size()));
    if (generation != generation_) return;
  }
  if (error != 0) {
    Fail(error);
    return;
  }
  if (peer_closed) {
    StopWatchingSocket();
    output_.Clear();
    state_ = TcpState::PeerClosed;
    if (input_.empty()) ReleaseSocket();
    if (events_ != nullptr) events_->OnClose();
  }
}

void BufferedTcpClient::ReleaseSocket() {
  DiscardSocket();
  output_.Clear();
  input_.clear();
  state_ = TcpState::Closed;
  flush_posted_ = false;
}

}  // namespace quillon::platform

#include "net/buffered_tcp_client.h"

#include <utility>

#include "platform/event_loop.h"

namespace quillon::net {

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

void BufferedTcpClient::PostFlush() {
  if (flush_posted_) return;
  flush_posted_ = true;
  const auto generation = generation_;
  platform::UiEventLoop().post([this, alive = std::weak_ptr<int>(alive_), generation] {
    if (alive.expired() || generation != generation_) return;
    flush_posted_ = false;
    Flush();
  });
}

void BufferedTcpClient::Flush() {
  if (state_ != TcpState::Connected) return;
  std::size_t written = 0;
  for (;;) {
    std::string_view bytes;
    if (tls_) {
      if (!NextTlsBytes(bytes)) return;
    } else {
      const TcpOutputQueue::Front front = output_.Pending();
      if (front.failed != nullptr) {
        // The data cannot be completed: the connection ends here, so the peer
        // sees a cut-off stream rather than a whole-looking one.
        Fail(front.failed->FailureNumber(), front.failed->FailureText());
        return;
      }
      bytes = front.bytes;
    }
    if (bytes.empty()) break;
    const IoResult result = WriteSome(bytes);
    if (result.error != 0) {
      Fail(result.error);
      return;
    }
    // Would block: the socket's writable event brings the next flush.
    if (result.would_block || result.count == 0) break;
    if (tls_) {
      tls_output_offset_ += result.count;
    } else {
      output_.Consume(result.count);
      bytes_sent_ += result.count;
    }
    written += result.count;
    if (written >= kFlushBudget) {
      PostFlush();
      break;
    }
  }
  OutputWaiting(OutputWritable());
}

bool BufferedTcpClient::OutputWritable() const {
  if (!tls_) return !output_.Empty();
  // During a handshake only the session's own bytes can go.
  return tls_output_offset_ < tls_output_.size() || (tls_->Progress() == TlsProgress::Established &&
                                                     !tls_->HoldsPlaintext() && !output_.Empty());
}

void BufferedTcpClient::StartTls(std::wstring_view host, TlsVerification verification) {
  if (tls_ || (state_ != TcpState::Connecting && state_ != TcpState::Connected)) return;
  tls_host_ = host;
  if (!input_.empty()) {
    // Bytes that came in the clear after the peer's go-ahead were injected
    // to be read as if they had come inside TLS.
    Fail(kTlsError, DescribeTlsFailure(TlsFailureKind::Protocol, tls_host_,
                                       L"the server sent data ahead of the TLS handshake"));
    return;
  }
  tls_ = CreateTlsClientSession(host, verification);
  // Before the connection is made, AnnounceConnect begins the handshake.
  if (state_ == TcpState::Connected && BeginTlsHandshake()) Flush();
}

bool BufferedTcpClient::BeginTlsHandshake() {
  if (tls_->Start() == TlsProgress::Failed) {
    Fail(kTlsError, tls_->Failure().reason);
    return false;
  }
  tls_output_ += tls_->TakeOutput();
  return true;
}

bool BufferedTcpClient::NextTlsBytes(std::string_view& bytes) {
  if (tls_output_offset_ < tls_output_.size()) {
    bytes = std::string_view(tls_output_).substr(tls_output_offset_);
    return true;
  }
  tls_output_.clear();
  tls_output_offset_ = 0;
  bytes = {};
  // A renegotiation holds the last piece: the rest waits for its end, which
  // a read brings (FinishReceive flushes again).
  if (tls_->Progress() != TlsProgress::Established || tls_->HoldsPlaintext()) return true;
  const TcpOutputQueue::Front front = output_.Pending();
  if (front.failed != nullptr) {
    Fail(front.failed->FailureNumber(), front.failed->FailureText());
    return false;
  }
  if (front.bytes.empty()) return true;
  const std::string_view piece = front.bytes.substr(0, kTlsPiece);
  if (tls_->Send(piece) != TlsProgress::Established) {
    FailTls();
    return false;
  }
  tls_output_ += tls_->TakeOutput();
  output_.Consume(piece.size());
  bytes_sent_ += piece.size();
  bytes = tls_output_;
  return true;
}

bool BufferedTcpClient::ReceiveTls(std::string_view ciphertext, bool& peer_closed) {
  const TlsProgress progress = tls_->Receive(ciphertext);
  input_ += tls_->TakePlaintext();
  tls_output_ += tls_->TakeOutput();
  if (progress == TlsProgress::Failed) return false;
  if (progress == TlsProgress::Closed) peer_closed = true;
  return true;
}

void BufferedTcpClient::FailTls() {
  WriteTlsRemainder();
  Fail(kTlsError, tls_->Failure().reason);
}

void BufferedTcpClient::WriteTlsRemainder() {
  if (tls_output_offset_ >= tls_output_.size()) return;
  const IoResult result = WriteSome(std::string_view(tls_output_).substr(tls_output_offset_));
  tls_output_offset_ += result.count;
}

std::string BufferedTcpClient::GetData() {
  std::string data;
  data.swap(input_);
  if (state_ == TcpState::PeerClosed) ReleaseSocket();
  return data;
}

void BufferedTcpClient::Close() {
  if (tls_ && (state_ == TcpState::Connected || state_ == TcpState::PeerClosed)) {
    // close_notify, so the peer can tell our end from a cut (RFC 8446 6.1),
    // after the ciphertext already begun; best effort: the close does not
    // wait for a socket that takes nothing now. After the peer's own
    // close_notify the session has queued its answer instead.
    if (tls_->Progress() == TlsProgress::Established) tls_->Shutdown();
    tls_output_ += tls_->TakeOutput();
    WriteTlsRemainder();
  }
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
  if (generation != generation_) return;
  // TLS asked for before the connection was made: from the first byte.
  if (tls_ && !BeginTlsHandshake()) return;
  Flush();
}

void BufferedTcpClient::PostError(int number) { PostError(number, DescribeError(number)); }

void BufferedTcpClient::PostError(int number, std::wstring description) {
  const auto generation = generation_;
  platform::UiEventLoop().post([this, alive = std::weak_ptr<int>(alive_), generation, number,
                                description = std::move(description)] {
    if (alive.expired() || generation != generation_) return;
    Fail(number, description);
  });
}

void BufferedTcpClient::Fail(int number, std::wstring description) {
  ReleaseSocket();
  ++generation_;
  if (events_ != nullptr) events_->OnError(number, description);
}

void BufferedTcpClient::Receive(bool read_all, bool peer_closed, int close_error) {
  if (state_ != TcpState::Connected) return;
  const std::size_t input_before = input_.size();
  std::size_t read = 0;
  int error = 0;
  char chunk[64 * 1024];
  while (read_all || read < kMaxReadPerEvent) {
    const IoResult result = ReadSome(chunk, sizeof chunk);
    if (result.count > 0) {
      read += result.count;
      if (!tls_) {
        input_.append(chunk, result.count);
      } else if (!ReceiveTls(std::string_view(chunk, result.count), peer_closed)) {
        // What was decrypted before the failure reaches the owner first: a
        // relay's acceptance followed by a broken record still counts.
        const auto generation = generation_;
        if (input_.size() > input_before && events_ != nullptr) {
          events_->OnDataArrival(static_cast<std::int64_t>(input_.size()));
          if (generation != generation_) return;
        }
        FailTls();
        return;
      }
      continue;
    }
    if (result.end_of_stream) peer_closed = true;
    if (result.error != 0) error = result.error;
    break;
  }
  FinishReceive(input_.size() - input_before, close_error != 0 ? close_error : error, peer_closed);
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
  // Checked after the data-arrival event: a "220" to STARTTLS and the hang-up
  // can come in one read, and the handler of the "220" starts the TLS.
  if (peer_closed && tls_ && tls_->Progress() == TlsProgress::Handshaking) {
    Fail(kTlsError, DescribeTlsFailure(TlsFailureKind::Protocol, tls_host_,
                                       L"the server closed the connection during the handshake"));
    return;
  }
  if (tls_ && !peer_closed) {
    // The session's answers, and the output that waited for the handshake.
    Flush();
    if (generation != generation_) return;
  }
  if (peer_closed) {
    // The answer to the peer's close_notify goes before the socket does.
    if (tls_) WriteTlsRemainder();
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
  tls_.reset();
  tls_output_.clear();
  tls_output_offset_ = 0;
  state_ = TcpState::Closed;
  flush_posted_ = false;
}

}  // namespace quillon::net

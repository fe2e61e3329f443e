#pragma once
// What the host and the Windows TCP clients share: the event receiver, the
// state, the receive buffer, the output queue and its posted flush, and what
// happens after a read (data-arrival, error, peer closed). A platform client
// keeps only its socket calls and fills in the hooks below.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/tcp_client.h"
#include "platform/tcp_output_queue.h"

namespace quillon::platform {

class BufferedTcpClient : public TcpClient {
 public:
  void SetEvents(TcpClientEvents* events) final { events_ = events; }
  TcpClientEvents* Events() const final { return events_; }
  void SendData(std::string_view bytes) final;
  std::string GetData() final;
  void Close() final;
  TcpState State() const final { return state_; }
  std::size_t BytesReceived() const final { return input_.size(); }
  std::uint64_t BytesSent() const final { return bytes_sent_; }

 protected:
  // Closes the socket, stops watching it and forgets the addresses not yet
  // tried. Called by ReleaseSocket, which then empties the buffers.
  virtual void DiscardSocket() = 0;
  // Writes the output queue while the socket takes data (only when
  // Connected); may end in Fail.
  virtual void Flush() = 0;
  // The system's text for an error number.
  virtual std::wstring DescribeError(int number) const = 0;
  // The peer closed: the socket is no longer watched for reading.
  virtual void StopWatchingSocket() {}

  // The start of every Connect: the old connection goes, a new one begins.
  // False when the port is out of range; that error (the system's "invalid
  // argument" number) is on its way to the owner then.
  bool BeginConnect(std::int32_t port, int invalid_argument_error);
  // The connection is made: the owner hears of it, then the waiting output
  // goes out unless the handler closed or reconnected.
  void AnnounceConnect();
  // Errors found inside Connect reach the owner from pump(), as every event does.
  void PostError(int number);
  void PostError(int number, std::wstring description);
  void Fail(int number) { Fail(number, DescribeError(number)); }
  void Fail(int number, const std::wstring& description);
  // After a read: received bytes were appended to the input; error is a
  // read failure (0 for none); peer_closed when the peer ended the stream.
  void FinishReceive(std::size_t received, int error, bool peer_closed);
  // Drops the socket; the received bytes stay readable only in PeerClosed.
  void ReleaseSocket();

  void SetState(TcpState state) { state_ = state; }
  std::string& Input() { return input_; }
  TcpOutputQueue& Output() { return output_; }
  void CountSent(std::size_t count) { bytes_sent_ += static_cast<std::uint64_t>(count); }
  // Changes whenever the connection ends or a new one begins; events that
  // were queued for an older value are stale.
  std::uint64_t Generation() const { return generation_; }

 private:
  TcpClientEvents* events_ = nullptr;
  TcpState state_ = TcpState::Closed;
  TcpOutputQueue output_;
  std::string input_;
  std::uint64_t bytes_sent_ = 0;
  std::uint64_t generation_ = 0;
  bool flush_posted_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace quillon::platform

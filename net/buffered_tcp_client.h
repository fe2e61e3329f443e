#pragma once
// What the host and the Windows TCP clients share: the event receiver, the
// state, the receive buffer, the output queue and its flush, the reads and
// what happens after them (data-arrival, error, peer closed), and TLS.
// Every byte to and from the socket passes through WriteSome and ReadSome;
// once TLS is on, Flush encrypts the output a bounded piece at a time as the
// socket drains and Receive hands the socket's bytes to the session, so only
// plaintext reaches the input. A platform client keeps only its socket calls
// and fills in the hooks below.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/tcp_client.h"
#include "net/tcp_output_queue.h"

namespace quillon::net {

class BufferedTcpClient : public TcpClient {
 public:
  // One flush hands at most this much to the socket before it lets the
  // loop deliver other events (the window paints, replies are read) and
  // goes on from a posted task.
  static constexpr std::size_t kFlushBudget = 4 * 1024 * 1024;
  // One read event takes at most this much, for the same reason; the
  // socket reports the rest.
  static constexpr std::size_t kMaxReadPerEvent = 1 << 20;
  // Under TLS the output is encrypted this much at a time (four full
  // records), only when the socket has taken the ciphertext before it.
  static constexpr std::size_t kTlsPiece = 64 * 1024;

  void SetEvents(TcpClientEvents* events) final { events_ = events; }
  TcpClientEvents* Events() const final { return events_; }
  void StartTls(std::wstring_view host, TlsVerification verification) final;
  void SendData(std::string_view bytes) final;
  void SendFrom(std::unique_ptr<TcpSendSource> source) final;
  std::string GetData() final;
  void Close() final;
  TcpState State() const final { return state_; }
  std::size_t BytesReceived() const final { return input_.size(); }
  std::uint64_t BytesSent() const final { return bytes_sent_; }

 protected:
  // What one socket call did: a count of bytes, or that the socket would
  // block, or the system's error number, or (reads only) the peer's end.
  struct IoResult {
    std::size_t count = 0;
    int error = 0;
    bool would_block = false;
    bool end_of_stream = false;
  };

  // One send() of the socket.
  virtual IoResult WriteSome(std::string_view bytes) = 0;
  // One recv() of the socket.
  virtual IoResult ReadSome(char* buffer, std::size_t size) = 0;
  // Closes the socket, stops watching it and forgets the addresses not yet
  // tried. Called by ReleaseSocket, which then empties the buffers.
  virtual void DiscardSocket() = 0;
  // The system's text for an error number.
  virtual std::wstring DescribeError(int number) const = 0;
  // The peer closed: the socket is no longer watched for reading.
  virtual void StopWatchingSocket() {}
  // After a flush that left the socket open: whether output is still waiting
  // that the socket could take (the host watches for writability only then).
  virtual void OutputWaiting(bool /*waiting*/) {}

  // Writes the output queue while the socket takes data (only when
  // Connected), pulling a source's pieces as their turn comes; may end in
  // Fail. A flush that used up its budget posts its own continuation.
  void Flush();
  // Reads what the socket holds (at most kMaxReadPerEvent unless read_all,
  // which a final close event needs), then FinishReceive. peer_closed: the
  // event itself said the peer has gone; close_error: its error.
  void Receive(bool read_all, bool peer_closed, int close_error);

  // The start of every Connect: the old connection goes, a new one begins.
  // False when the port is out of range; that error (the system's "invalid
  // argument" number) is on its way to the owner then.
  bool BeginConnect(std::int32_t port, int invalid_argument_error);
  // The connection is made: the owner hears of it, then the waiting output
  // (first the TLS handshake, when TLS was asked for) goes out unless the
  // handler closed or reconnected.
  void AnnounceConnect();
  // Errors found inside Connect reach the owner from pump(), as every event does.
  void PostError(int number);
  void PostError(int number, std::wstring description);
  void Fail(int number) { Fail(number, DescribeError(number)); }
  // Takes its own copy: the text may belong to what the failure releases.
  void Fail(int number, std::wstring description);
  // Drops the socket; the received bytes stay readable only in PeerClosed.
  void ReleaseSocket();

  void SetState(TcpState state) { state_ = state; }
  // Changes whenever the connection ends or a new one begins; events that
  // were queued for an older value are stale.
  std::uint64_t Generation() const { return generation_; }

 private:
  // Asks the next pump() for a flush, once.
  void PostFlush();
  // After a read: received bytes were appended to the input; error is a
  // read failure (0 for none); peer_closed when the peer ended the stream.
  void FinishReceive(std::size_t received, int error, bool peer_closed);

  // TLS. Starts the session's handshake; false when it failed at once.
  bool BeginTlsHandshake();
  // The next bytes for the socket under TLS: ciphertext the socket has not
  // taken yet, else the next piece of output encrypted (once established).
  // False when the connection failed.
  bool NextTlsBytes(std::string_view& bytes);
  // Ciphertext from the socket: the plaintext joins the input and the
  // session's answers go out. False when the session failed: the caller
  // hands over what was decrypted, then ends the connection (FailTls);
  // a close_notify from the peer sets peer_closed.
  bool ReceiveTls(std::string_view ciphertext, bool& peer_closed);
  // Ends the connection with the session's reason; its alert goes out first
  // if the socket takes it at once.
  void FailTls();
  // Hands the socket what it takes at once of the ciphertext not yet written.
  void WriteTlsRemainder();
  bool OutputWritable() const;

  std::unique_ptr<TlsSession> tls_;
  std::wstring tls_host_;
  // Ciphertext made by the session and not yet taken by the socket.
  std::string tls_output_;
  std::size_t tls_output_offset_ = 0;

  TcpClientEvents* events_ = nullptr;
  TcpState state_ = TcpState::Closed;
  TcpOutputQueue output_;
  std::string input_;
  std::uint64_t bytes_sent_ = 0;
  std::uint64_t generation_ = 0;
  bool flush_posted_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace quillon::net

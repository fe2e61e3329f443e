#pragma once
// The window's TCP client: connect to a host and port, send, read what has
// arrived, close. Its events come on the user-interface thread, delivered by
// UiEventLoop().pump(). Sends go to an output queue that is written out as
// the socket accepts data, so many small sends cost few system calls and a
// partial write never loses bytes. Long data (a mail message) comes from a
// source that the queue pulls from as the socket drains, a bounded piece at a
// time, so it is never held whole. TLS, when started, sits under this
// interface: sends are encrypted and only decrypted bytes are read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/tls_session.h"

namespace quillon::net {

// Closed reads 0; every other state is non-zero, from the connection request
// on until the client is closed.
enum class TcpState : int {
  Closed = 0,
  Connecting = 1,
  Connected = 2,
  // The peer has closed; received bytes are still waiting to be read.
  PeerClosed = 3,
};

// What the client tells its owner. Every call comes from pump(); a handler
// may call any operation of the client, Close() included.
class TcpClientEvents {
 public:
  virtual ~TcpClientEvents() = default;
  virtual void OnConnect() = 0;
  // Bytes arrived; bytes_total is the count now waiting.
  virtual void OnDataArrival(std::int64_t bytes_total) = 0;
  // The peer closed the connection.
  virtual void OnClose() = 0;
  // Resolution failure, refused connection, reset, a failed TLS handshake:
  // the client is closed by the time this arrives. number is the system's
  // error code (kTlsError for TLS failures); description is one line.
  virtual void OnError(std::int32_t number, const std::wstring& description) = 0;
};

// Bytes produced on demand. The client asks for the next piece only when
// everything before it has been handed to the network.
class TcpSendSource {
 public:
  enum class Status { More, End, Failed };
  virtual ~TcpSendSource() = default;
  // Appends the next piece to out (a bounded amount; possibly nothing with
  // More). End: nothing is left (out may have received the last piece).
  // Failed: the data cannot be produced; the connection then ends with
  // FailureNumber() and FailureText() as its error, so the peer never sees a complete-looking end.
  virtual Status Pull(std::string& out) = 0;
  virtual std::int32_t FailureNumber() const = 0;
  virtual std::wstring FailureText() const = 0;
};

class TcpClient {
 public:
  // The error number of OnError when TLS failed; the description says why.
  static constexpr std::int32_t kTlsError = -1;

  virtual ~TcpClient() = default;

  // The receiver of the events; nullptr for none.
  virtual void SetEvents(TcpClientEvents* events) = 0;
  virtual TcpClientEvents* Events() const = 0;

  // Starts the connection and returns at once; failures arrive as OnError.
  // An open connection is closed first.
  virtual void Connect(std::wstring_view host, std::int32_t port) = 0;
  // Begins TLS on the connection, with the server named host: at once when
  // connected, otherwise as soon as the connection is made (TLS from the
  // first byte). From here on every byte sent is encrypted, and sends wait
  // for the handshake; only decrypted bytes are read. Call it when all that
  // was sent before has gone out (the peer has answered it). Unread bytes
  // waiting at this point cannot belong to the handshake: an attacker put
  // them there, so they are dropped and the connection fails. A failed
  // handshake or verification closes the connection with OnError(kTlsError,
  // reason). Once per connection.
  virtual void StartTls(std::wstring_view host, TlsVerification verification) = 0;
  // Queues the bytes after those of earlier calls; they go out as the socket
  // accepts them. Bytes queued before the connection is made wait for it.
  virtual void SendData(std::string_view bytes) = 0;
  // Queues a source after the bytes of earlier calls; later sends go after
  // all of its bytes. A source that fails closes the connection with its
  // error (OnError). Dropped, unread, by Close().
  virtual void SendFrom(std::unique_ptr<TcpSendSource> source) = 0;
  // Every received byte not yet read; empties the receive buffer.
  virtual std::string GetData() = 0;
  // Ends the connection; unsent and unread bytes are dropped and no event of
  // this connection arrives afterwards.
  virtual void Close() = 0;

  virtual TcpState State() const = 0;
  // Received bytes not yet read.
  virtual std::size_t BytesReceived() const = 0;
  // Bytes handed to the network since the last Connect (under TLS: the
  // bytes given to the session, a bounded piece ahead of the socket).
  virtual std::uint64_t BytesSent() const = 0;
};

struct TcpClientCreation {
  std::unique_ptr<TcpClient> client;  // null when the sockets library failed
  std::int32_t error = 0;             // its error number then
};

// Starts the sockets library (Windows: WSAStartup) and makes a client.
TcpClientCreation CreateTcpClient();

}  // namespace quillon::net

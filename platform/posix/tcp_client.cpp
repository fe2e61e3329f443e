// Host TCP client: a non-blocking socket watched by the event loop's poll().
#include "platform/tcp_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/event_loop.h"
#include "platform/posix/poll_sources.h"
#include "platform/tcp_output_queue.h"
#include "platform/text.h"

namespace quillon::platform {
namespace {

// A peer that sends without pause must not keep one pump() reading forever:
// at most this much per readiness event; poll() reports the rest next time.
constexpr std::size_t kMaxReadPerEvent = 1 << 20;

std::wstring Describe(const char* text) { return FromAnsi(text); }

// Frees the whole getaddrinfo chain at once, so no pointer into it may outlive this object.
struct AddressList {
  addrinfo* head = nullptr;
  ~AddressList() {
    if (head != nullptr) freeaddrinfo(head);
  }
};

// Runs one connection at a time as a state machine driven by poll events and posted callbacks.
// Every callback remembers the generation it was made in and does nothing once Close, Connect or
// Fail has moved the counter on, so work left over from an earlier connection cannot touch a newer
// one.
class PosixTcpClient final : public TcpClient {
 public:
  ~PosixTcpClient() override { Release(); }

  void SetEvents(TcpClientEvents* events) override { events_ = events; }
  TcpClientEvents* Events() const override { return events_; }

  void Connect(std::wstring_view host, std::int32_t port) override {
    Close();
    ++generation_;
    state_ = TcpState::Connecting;
    bytes_sent_ = 0;
    // The state is already Connecting here, so the owner sees a failed attempt in progress until
    // the posted error arrives.
    if (port < 0 || port > 65535) {
      PostError(EINVAL, Describe(std::strerror(EINVAL)));
      return;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    const std::string name = ToAnsi(host);
    const std::string service = std::to_string(port);
    auto list = std::make_shared<AddressList>();
    // Name lookup blocks the calling thread; only the connection itself is non-blocking.
    const int rc = getaddrinfo(name.c_str(), service.c_str(), &hints, &list->head);
    if (rc != 0) {
      PostError(rc, Describe(rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc)));
      return;
    }
    addresses_ = std::move(list);
    next_address_ = addresses_->head;
    TryNextAddress(ECONNREFUSED);
  }

  void SendData(std::string_view bytes) override {
    // Bytes sent while connecting are queued and go out once the connection stands; in the closed
    // states they are dropped.
    if (bytes.empty() || (state_ != TcpState::Connecting && state_ != TcpState::Connected)) {
      return;
    }
    output_.Append(bytes);
    // Written at the next pump, so the sends of one handler share system calls.
    if (state_ == TcpState::Connected && !flush_posted_) {
      flush_posted_ = true;
      const auto generation = generation_;
      // The weak pointer is tested first, because the client may be gone by then and its members
      // must not be read.
      UiEventLoop().post([this, alive = std::weak_ptr<int>(alive_), generation] {
        if (alive.expired() || generation != generation_) return;
        flush_posted_ = false;
        Flush();
      });
    }
  }

  std::string GetData() override {
    std::string data;
    // The bytes are taken out before the release below, which clears the input buffer.
    data.swap(input_);
    if (state_ == TcpState::PeerClosed) ReleaseSocket();
    return data;
  }

  void Close() override {
    ReleaseSocket();
    ++generation_;
  }

  TcpState State() const override { return state_; }
  std::size_t BytesReceived() const override { return input_.size(); }
  std::uint64_t BytesSent() const override { return bytes_sent_; }

 private:
  // Tries the remaining addresses in order until one starts connecting. When none is left, the
  // most recent error is reported, or the caller's value if no attempt was made.
  void TryNextAddress(int last_error) {
    while (next_address_ != nullptr) {
      const addrinfo* address = next_address_;
      next_address_ = next_address_->ai_next;
      const int fd =
          ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                   address->ai_protocol);
      if (fd < 0) {
        last_error = errno;
        continue;
      }
      // A connect that succeeds at once also waits for POLLOUT, so both cases finish in OnReady.
      if (::connect(fd, address->ai_addr, address->ai_addrlen) != 0 && errno != EINPROGRESS) {
        last_error = errno;
        ::close(fd);
        continue;
      }
      fd_ = fd;
      const auto generation = generation_;
      source_ = AddPollSource(fd_, POLLOUT, [this, generation](short revents) {
        if (generation == generation_) OnReady(revents);
      });
      return;
    }
    addresses_.reset();
    PostError(last_error, Describe(std::strerror(last_error)));
  }

  // Errors found inside Connect reach the owner from pump(), as every event does.
  void PostError(int number, std::wstring description) {
    const auto generation = generation_;
    UiEventLoop().post([this, alive = std::weak_ptr<int>(alive_), generation, number,
                        description = std::move(description)] {
      if (alive.expired() || generation != generation_) return;
      Fail(number, description);
    });
  }

  // The socket is released and the generation advanced before the callback, so the handler finds a
  // closed client and may call Connect again.
  void Fail(int number, const std::wstring& description) {
    ReleaseSocket();
    ++generation_;
    if (events_ != nullptr) events_->OnError(number, description);
  }

  void OnReady(short revents) {
    const auto generation = generation_;
    if (state_ == TcpState::Connecting) {
      int error = 0;
      socklen_t size = sizeof error;
      // SO_ERROR holds the outcome of the non-blocking connect; writability alone does not mean
      // success.
      if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
      if (error == 0 && (revents & (POLLERR | POLLHUP)) != 0) error = ECONNREFUSED;
      if (error != 0) {
        // The source goes before the descriptor is closed, since the system may give the same
        // number to the next socket.
        RemovePollSource(source_);
        ::close(fd_);
        fd_ = -1;
        source_ = 0;
        TryNextAddress(error);
        return;
      }
      addresses_.reset();
      // Set before OnConnect, so data sent from the handler is accepted. The Flush below also
      // writes what was queued while connecting.
      state_ = TcpState::Connected;
      UpdateInterest();
      if (events_ != nullptr) events_->OnConnect();
      // The handler may have closed or reconnected the client; the old event must then stop here.
      if (generation != generation_) return;
      Flush();
      return;
    }
    if ((revents & POLLOUT) != 0) {
      Flush();
      if (generation != generation_) return;
    }
    // Hang-ups and errors are read too: recv returns any remaining data first and then tells an
    // orderly close from a failure.
    if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) Receive();
  }

  // Reads until the socket is empty, the limit is reached, or the stream ends. Data is announced
  // before an error or close found in the same pass, so the owner can fetch it first.
  void Receive() {
    const auto generation = generation_;
    std::size_t received = 0;
    bool peer_closed = false;
    int error = 0;
    char chunk[64 * 1024];
    while (received < kMaxReadPerEvent) {
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n > 0) {
        input_.append(chunk, static_cast<std::size_t>(n));
        received += static_cast<std::size_t>(n);
        continue;
      }
      if (n == 0) {
        peer_closed = true;
      } else if (errno == EINTR) {
        continue;
      } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
        error = errno;
      }
      break;
    }
    if (received > 0 && events_ != nullptr) {
      // Reports all unread bytes, not just the new ones: 100 left over plus 50 received gives 150.
      events_->OnDataArrival(static_cast<std::int64_t>(input_.size()));
      if (generation != generation_) return;
    }
    if (error != 0) {
      Fail(error, Describe(std::strerror(error)));
      return;
    }
    if (peer_closed) {
      // An ended stream stays readable, so a source left in place would wake the loop over and
      // over.
      RemovePollSource(source_);
      source_ = 0;
      output_.Clear();
      state_ = TcpState::PeerClosed;
      // With unread input the state stays PeerClosed until GetData takes it; otherwise the client
      // is already Closed when OnClose runs.
      if (input_.empty()) ReleaseSocket();
      if (events_ != nullptr) events_->OnClose();
    }
  }

  void Flush() {
    if (state_ != TcpState::Connected) return;
    while (!output_.Empty()) {
      const std::string_view pending = output_.Pending();
      // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a signal
      // that would end the process.
      const ssize_t n = ::send(fd_, pending.data(), pending.size(), MSG_NOSIGNAL);
      if (n > 0) {
        // A send may take only part of the data; the rest stays at the front of the queue.
        output_.Consume(static_cast<std::size_t>(n));
        bytes_sent_ += static_cast<std::uint64_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      const int error = n < 0 ? errno : EPIPE;
      Fail(error, Describe(std::strerror(error)));
      return;
    }
    UpdateInterest();
  }

  void UpdateInterest() {
    if (source_ == 0) return;
    // POLLOUT is requested only while output waits, as an idle socket is nearly always writable
    // and would keep poll from sleeping.
    SetPollEvents(source_, static_cast<short>(POLLIN | (output_.Empty() ? 0 : POLLOUT)));
  }

  // Drops the socket; the received bytes stay readable only in PeerClosed.
  void ReleaseSocket() {
    if (source_ != 0) RemovePollSource(source_);
    source_ = 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    addresses_.reset();
    next_address_ = nullptr;
    output_.Clear();
    input_.clear();
    state_ = TcpState::Closed;
    flush_posted_ = false;
  }

  void Release() { ReleaseSocket(); }

  TcpClientEvents* events_ = nullptr;
  TcpState state_ = TcpState::Closed;
  int fd_ = -1;
  int source_ = 0;
  std::shared_ptr<AddressList> addresses_;
  // Points into the list held by addresses_, so both are reset together on release.
  const addrinfo* next_address_ = nullptr;
  TcpOutputQueue output_;
  std::string input_;
  // Survives Close, so the total can still be read afterwards; the next Connect resets it.
  std::uint64_t bytes_sent_ = 0;
  std::uint64_t generation_ = 0;
  bool flush_posted_ = false;
  // Expires with the client, which is how posted callbacks learn that it is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

TcpClientCreation CreateTcpClient() { return {std::make_unique<PosixTcpClient>(), 0}; }

}  // namespace quillon::platform

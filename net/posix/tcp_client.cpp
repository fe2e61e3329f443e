// Host TCP client: a non-blocking socket watched by the event loop's poll().
#include "net/tcp_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/buffered_tcp_client.h"
#include "platform/posix/poll_sources.h"
#include "platform/text.h"

namespace quillon::net {
namespace {

// Opens non-blocking sockets and turns poll() results into the calls that the base class
// BufferedTcpClient builds its buffering on. Connect resolves the host, then TryNextAddress starts
// one address at a time and watches its socket for POLLOUT. OnReady settles that attempt, moving
// on to the next address on failure, and afterwards drives Flush and Receive. fd_ and source_
// describe the current attempt or connection.
std::wstring Describe(const char* text) { return platform::FromAnsi(text); }

struct AddressList {
  addrinfo* head = nullptr;
  ~AddressList() {
    if (head != nullptr) freeaddrinfo(head);
  }
};

class PosixTcpClient final : public BufferedTcpClient {
 public:
  ~PosixTcpClient() override { ReleaseSocket(); }

  void Connect(std::wstring_view host, std::int32_t port) override {
    if (!BeginConnect(port, EINVAL)) return;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    const std::string name = platform::ToAnsi(host);
    const std::string service = std::to_string(port);
    auto list = std::make_shared<AddressList>();
    const int rc = getaddrinfo(name.c_str(), service.c_str(), &hints, &list->head);
    if (rc != 0) {
      PostError(rc, Describe(rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc)));
      return;
    }
    addresses_ = std::move(list);
    next_address_ = addresses_->head;
    // ECONNREFUSED is reported only if the list is empty; each failed attempt replaces it.
    TryNextAddress(ECONNREFUSED);
  }

 private:
  void TryNextAddress(int last_error) {
    while (next_address_ != nullptr) {
      const addrinfo* address = next_address_;
      // Advanced before the attempt, so when a pending connect fails later, OnReady resumes with
      // the following address.
      next_address_ = next_address_->ai_next;
      const int fd =
          ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                   address->ai_protocol);
      if (fd < 0) {
        last_error = errno;
        continue;
      }
      // Our own queue gathers small writes; the last piece of a message must
      // not wait for the peer's delayed acknowledgement (Nagle).
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      if (::connect(fd, address->ai_addr, address->ai_addrlen) != 0 && errno != EINPROGRESS) {
        // Saved before close(), which may change errno.
        last_error = errno;
        ::close(fd);
        continue;
      }
      fd_ = fd;
      // The callback keeps the generation it was made under, so an event for an earlier connection
      // is ignored once Generation() has moved on.
      const auto generation = Generation();
      source_ = platform::AddPollSource(fd_, POLLOUT, [this, generation](short revents) {
        if (generation == Generation()) OnReady(revents);
      });
      return;
    }
    addresses_.reset();
    PostError(last_error);
  }

  void OnReady(short revents) {
    const auto generation = Generation();
    if (State() == TcpState::Connecting) {
      int error = 0;
      socklen_t size = sizeof error;
      // A pending connect reports its outcome through SO_ERROR; writability alone does not mean
      // success.
      if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
      if (error == 0 && (revents & (POLLERR | POLLHUP)) != 0) error = ECONNREFUSED;
      if (error != 0) {
        // Unwatched before closing, since the system may give the same descriptor number to the
        // next socket.
        platform::RemovePollSource(source_);
        ::close(fd_);
        fd_ = -1;
        source_ = 0;
        TryNextAddress(error);
        return;
      }
      addresses_.reset();
      SetState(TcpState::Connected);
      // A connected socket is nearly always writable, so leaving POLLOUT set would wake the loop
      // continually. Done before AnnounceConnect so that it cannot undo a later request for
      // POLLOUT.
      OutputWaiting(false);
      AnnounceConnect();
      return;
    }
    if ((revents & POLLOUT) != 0) {
      Flush();
      // If Flush ended this connection, the events no longer apply to the current socket.
      if (generation != Generation()) return;
    }
    // Hang-up and error also go through reading, where recv() yields any remaining bytes before
    // the end or the error.
    if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) Receive(false, false, 0);
  }

  IoResult ReadSome(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer, size, 0);
      if (n > 0) return {static_cast<std::size_t>(n)};
      if (n == 0) return {0, 0, false, true};
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return {0, 0, true};
      return {0, errno};
    }
  }

  IoResult WriteSome(std::string_view bytes) override {
    for (;;) {
      // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which by default
      // ends the process.
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n > 0) return {static_cast<std::size_t>(n)};
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {0, 0, true};
      return {0, n < 0 ? errno : EPIPE};
    }
  }

  void StopWatchingSocket() override {
    platform::RemovePollSource(source_);
    source_ = 0;
  }

  std::wstring DescribeError(int number) const override { return Describe(std::strerror(number)); }

  void OutputWaiting(bool waiting) override {
    if (source_ == 0) return;
    platform::SetPollEvents(source_, static_cast<short>(POLLIN | (waiting ? POLLOUT : 0)));
  }

  // May be repeated: the 0 and -1 markers make a second call do nothing.
  void DiscardSocket() override {
    if (source_ != 0) platform::RemovePollSource(source_);
    source_ = 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    addresses_.reset();
    next_address_ = nullptr;
  }

  int fd_ = -1;
  int source_ = 0;
  std::shared_ptr<AddressList> addresses_;
  // Points into the list addresses_ owns, so it is usable only while that is held.
  const addrinfo* next_address_ = nullptr;
};

}  // namespace

TcpClientCreation CreateTcpClient() { return {std::make_unique<PosixTcpClient>(), 0}; }

}  // namespace quillon::net

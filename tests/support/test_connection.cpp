/*
 * Opens a loopback TCP connection over Winsock or POSIX sockets, with the platform differences
 * kept in a few small helpers. The constructor connects, SendAll and ReceiveSome work on the
 * stored socket, and the destructor closes it. The end of the stream sets closed_ but leaves ok()
 * true, because the socket is still held.
 */
#include "tests/support/test_connection.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace quillon::test {

#ifdef _WIN32
namespace {
struct WinsockUser {
  WinsockUser() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~WinsockUser() { WSACleanup(); }
};
using Native = SOCKET;
Native AsNative(std::intptr_t s) { return static_cast<Native>(s); }
void CloseNative(Native s) { closesocket(s); }
bool WaitReadable(Native s, int ms) {
  WSAPOLLFD fd{s, POLLRDNORM, 0};
  return WSAPoll(&fd, 1, ms) > 0;
}
}  // namespace
#else
namespace {
struct WinsockUser {
  WinsockUser() {}  // nothing to start on POSIX
};
using Native = int;
Native AsNative(std::intptr_t s) { return static_cast<Native>(s); }
void CloseNative(Native s) { ::close(s); }
bool WaitReadable(Native s, int ms) {
  pollfd fd{s, POLLIN, 0};
  return ::poll(&fd, 1, ms) > 0;
}
}  // namespace
#endif

TestConnection::TestConnection(int port) {
  // Being a local static, this starts Winsock once, before the first socket, and keeps it up until
  // the process exits.
  static WinsockUser winsock;
  const Native s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
#ifdef _WIN32
  if (s == INVALID_SOCKET) return;
#else
  if (s < 0) return;
#endif
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    CloseNative(s);
    return;
  }
  // Stored only after connect succeeds, so after a failure ok() is false and the destructor closes
  // nothing.
  socket_ = static_cast<std::intptr_t>(s);
}

TestConnection::~TestConnection() {
  if (ok()) CloseNative(AsNative(socket_));
}

bool TestConnection::SendAll(std::string_view bytes) {
  while (ok() && !bytes.empty()) {
    // send may take less than the chunk, so only the n bytes it reports are dropped and the loop
    // offers the rest again.
    const int chunk = bytes.size() > (1u << 20) ? (1 << 20) : static_cast<int>(bytes.size());
    const auto n = ::send(AsNative(socket_), bytes.data(), chunk, 0);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok();
}

std::string TestConnection::ReceiveSome(std::chrono::milliseconds timeout) {
  // A timeout leaves closed_ unset, so the caller can try again. An ended stream also counts as
  // readable; recv then returns 0 and closed_ is set.
  if (!ok() || closed_ || !WaitReadable(AsNative(socket_), static_cast<int>(timeout.count()))) {
    return {};
  }
  char buffer[64 * 1024];
  const auto n = ::recv(AsNative(socket_), buffer, static_cast<int>(sizeof buffer), 0);
  if (n <= 0) {
    closed_ = true;
    return {};
  }
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace quillon::test

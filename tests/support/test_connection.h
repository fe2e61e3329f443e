#pragma once
// A blocking TCP connection to 127.0.0.1 for tests that play the client's
// side by hand (the TLS session's tests): POSIX sockets on the host,
// Winsock under Wine. Not the product's TCP client, on purpose: these tests
// check the TLS layer alone.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon::test {

class TestConnection {
 public:
  // Connects at once; ok() tells whether it worked.
  explicit TestConnection(int port);
  ~TestConnection();
  TestConnection(const TestConnection&) = delete;
  TestConnection& operator=(const TestConnection&) = delete;

  bool ok() const { return socket_ != kNoSocket; }
  bool SendAll(std::string_view bytes);
  // Up to the bytes that arrive within the timeout; empty on a timeout, an
  // error or the end of the stream (closed() then tells which).
  std::string ReceiveSome(std::chrono::milliseconds timeout);
  bool closed() const { return closed_; }

 private:
  static constexpr std::intptr_t kNoSocket = -1;
  std::intptr_t socket_ = kNoSocket;
  bool closed_ = false;
};

}  // namespace quillon::test

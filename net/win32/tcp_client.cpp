// Windows TCP client: a non-blocking socket whose network events arrive as
// messages (WSAAsyncSelect) at a message-only window of its own, which the
// UI event loop's pump() dispatches on the user-interface thread.
#include <winsock2.h>
#include <ws2tcpip.h>
//
#include <windows.h>

#include <algorithm>
#include <exception>
#include <memory>

#include "net/buffered_tcp_client.h"
#include "platform/win32/event_loop_win32.h"
#include "platform/win32/system_error.h"

namespace quillon::net {
namespace {

// Opens a TCP connection without blocking on the connect itself and feeds socket events to the
// buffering base class. Connect() resolves the host, and TryNextAddress() works through the
// results until one attempt is pending. The outcome and later traffic reach WindowProc as
// messages, and OnSocketEvent() either moves to the next address or hands over to Flush() and
// Receive(). The socket, the window and the address list belong to one client, and Start() must
// succeed before the client is used.
constexpr UINT kSocketMessage = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"QuillonTcpClientWindow";

std::wstring Describe(int code) {
  return platform::DescribeSystemError(static_cast<unsigned long>(code));
}

// Owns the result of GetAddrInfoW. head stays null when the lookup yields nothing, and then there
// is nothing to free.
struct AddressList {
  ADDRINFOW* head = nullptr;
  ~AddressList() {
    if (head != nullptr) FreeAddrInfoW(head);
  }
};

// Pairs a successful WSAStartup with one WSACleanup. A copy would clean up twice, and a failed
// start must not clean up at all.
class WinsockStartup {
 public:
  WinsockStartup() = default;
  WinsockStartup(const WinsockStartup&) = delete;
  WinsockStartup& operator=(const WinsockStartup&) = delete;
  int Start() {
    WSADATA data;
    const int rc = WSAStartup(MAKEWORD(2, 2), &data);
    started_ = rc == 0;
    return rc;
  }
  ~WinsockStartup() {
    if (started_) WSACleanup();
  }

 private:
  bool started_ = false;
};

class WinsockTcpClient final : public BufferedTcpClient {
 public:
  // Returns 0, or the error number that kept the client from working.
  int Start() {
    if (const int rc = startup_.Start(); rc != 0) return rc;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &WindowProc;
    window_class.hInstance = instance;
    window_class.lpszClassName = kWindowClass;
    // The class is registered once per process, so a second client finds it already there and uses
    // it.
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      return static_cast<int>(GetLastError());
    }
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                              nullptr);
    if (window_ == nullptr) return static_cast<int>(GetLastError());
    // WindowProc finds its client through this pointer, so the object must stay at this address as
    // long as the window lives.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return 0;
  }

  ~WinsockTcpClient() override {
    // The socket goes before the window, because DropSocket() needs window_ to stop the events and
    // empty the queue.
    ReleaseSocket();
    if (window_ != nullptr) DestroyWindow(window_);
  }

  void Connect(std::wstring_view host, std::int32_t port) override {
    if (!BeginConnect(port, WSAEINVAL)) return;
    ADDRINFOW hints{};
    // Both IPv4 and IPv6 addresses are wanted. The lookup is synchronous: Connect() waits for it.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const std::wstring name(host);
    const std::wstring service = std::to_wstring(port);
    auto list = std::make_shared<AddressList>();
    if (GetAddrInfoW(name.c_str(), service.c_str(), &hints, &list->head) != 0) {
      PostError(WSAGetLastError());
      return;
    }
    // next_address_ points into this list, so the list is kept until a connection stands or the
    // attempts end.
    addresses_ = std::move(list);
    next_address_ = addresses_->head;
    // This error is reported only if the list is empty; each failed attempt replaces it with its
    // own.
    TryNextAddress(WSAECONNREFUSED);
  }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kSocketMessage) {
      auto* self = reinterpret_cast<WinsockTcpClient*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      // wparam carries the socket the event is for; an event for any other socket is ignored.
      if (self != nullptr && static_cast<SOCKET>(wparam) == self->socket_) {
        // An exception must not pass through the system's message dispatch, so it is handed to the
        // platform layer instead.
        try {
          self->OnSocketEvent(WSAGETSELECTEVENT(lparam), WSAGETSELECTERROR(lparam));
        } catch (...) {
          platform::KeepCallbackFailure(std::current_exception());
        }
      }
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  void TryNextAddress(int last_error) {
    while (next_address_ != nullptr) {
      const ADDRINFOW* address = next_address_;
      // Advancing before the attempt lets both "continue" and a later failed FD_CONNECT resume at
      // the following address. With three addresses, if the first fails at once and the second is
      // refused later, the third is tried next.
      next_address_ = next_address_->ai_next;
      const SOCKET s = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
      if (s == INVALID_SOCKET) {
        last_error = WSAGetLastError();
        continue;
      }
      // Our own queue gathers small writes; the last piece of a message must
      // not wait for the peer's delayed acknowledgement (Nagle).
      const BOOL on = TRUE;
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
      // Also makes the socket non-blocking.
      if (WSAAsyncSelect(s, window_, kSocketMessage, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) !=
          0) {
        last_error = WSAGetLastError();
        closesocket(s);
        continue;
      }
      // WSAEWOULDBLOCK is the usual answer of a non-blocking connect: the result follows as
      // FD_CONNECT. Events are selected beforehand so that this one is not missed.
      if (::connect(s, address->ai_addr, static_cast<int>(address->ai_addrlen)) != 0 &&
          WSAGetLastError() != WSAEWOULDBLOCK) {
        last_error = WSAGetLastError();
        closesocket(s);
        continue;
      }
      socket_ = s;
      return;
    }
    addresses_.reset();
    PostError(last_error);
  }

  void OnSocketEvent(WORD event, WORD error) {
    switch (event) {
      case FD_CONNECT:
        if (error != 0) {
          // The failed socket is closed first, since TryNextAddress() overwrites socket_.
          DropSocket();
          TryNextAddress(error);
          return;
        }
        addresses_.reset();
        next_address_ = nullptr;
        SetState(TcpState::Connected);
        AnnounceConnect();
        return;
      case FD_WRITE:
        Flush();
        return;
      case FD_READ:
        // At most a bounded amount: Winsock posts another FD_READ while data remains.
        Receive(false, false, 0);
        return;
      case FD_CLOSE:
        // Everything left is read now: no FD_READ follows FD_CLOSE.
        Receive(true, true, error);
        return;
      default:
        return;
    }
  }

  // recv takes an int length, so larger sizes are capped at 1 << 30 (1,073,741,824). A result of 0
  // means the peer has closed its side, not an error.
  IoResult ReadSome(char* buffer, std::size_t size) override {
    const int n =
        ::recv(socket_, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
    if (n > 0) return {static_cast<std::size_t>(n)};
    if (n == 0) return {0, 0, false, true};
    const int code = WSAGetLastError();
    if (code == WSAEWOULDBLOCK) return {0, 0, true};
    return {0, code};
  }

  IoResult WriteSome(std::string_view bytes) override {
    const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30));
    const int n = ::send(socket_, bytes.data(), size, 0);
    if (n > 0) return {static_cast<std::size_t>(n)};
    const int code = WSAGetLastError();
    // FD_WRITE follows once the socket takes data again.
    if (n < 0 && code == WSAEWOULDBLOCK) return {0, 0, true};
    // A send that returns 0 sets no error code, so a connection reset is reported in its place.
    return {0, n < 0 ? code : WSAECONNRESET};
  }

  std::wstring DescribeError(int number) const override { return Describe(number); }

  void DropSocket() {
    if (socket_ == INVALID_SOCKET) return;
    // Turning notification off before closing keeps new events from being posted while the queue
    // is emptied below.
    WSAAsyncSelect(socket_, window_, 0, 0);
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
    // Events of the old socket may already be queued; a new socket can get
    // the same handle value, so they are removed here.
    MSG message;
    // The window serves this client alone, so no other client's events are lost here.
    while (PeekMessageW(&message, window_, kSocketMessage, kSocketMessage, PM_REMOVE)) {
    }
  }

  // Ends the whole attempt. DropSocket() alone leaves the address list, which OnSocketEvent()
  // needs to go on to the next address.
  void DiscardSocket() override {
    DropSocket();
    addresses_.reset();
    next_address_ = nullptr;
  }

  // Declared first and so destroyed last: Winsock stays started until the address list has been
  // freed.
  WinsockStartup startup_;
  HWND window_ = nullptr;
  SOCKET socket_ = INVALID_SOCKET;
  std::shared_ptr<AddressList> addresses_;
  const ADDRINFOW* next_address_ = nullptr;
};

}  // namespace

TcpClientCreation CreateTcpClient() {
  auto client = std::make_unique<WinsockTcpClient>();
  // On failure the client is destroyed here, which undoes whatever part of Start() had succeeded;
  // the caller gets only the error number.
  if (const int error = client->Start(); error != 0) return {nullptr, error};
  return {std::move(client), 0};
}

}  // namespace quillon::net

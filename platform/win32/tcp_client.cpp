// Windows TCP client: a non-blocking socket whose network events arrive as
// messages (WSAAsyncSelect) at a message-only window of its own, which the
// UI event loop's pump() dispatches on the user-interface thread.
#include <winsock2.h>
#include <ws2tcpip.h>
//
#include <windows.h>

#include <algorithm>
#include <memory>

#include "platform/tcp_client_common.h"

namespace quillon::platform {
namespace {

constexpr UINT kSocketMessage = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"QuillonTcpClientWindow";
// A peer that sends without pause must not keep one pump() reading forever;
// Winsock posts another FD_READ while data remains.
constexpr std::size_t kMaxReadPerEvent = 1 << 20;

// An empty or missing system text gives "Winsock error N", so the result is never empty.
std::wstring Describe(int code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring result;
  if (length > 0 && text != nullptr) result.assign(text, length);
  if (text != nullptr) LocalFree(text);
  while (!result.empty() &&
         (result.back() == L'\r' || result.back() == L'\n' || result.back() == L' ')) {
    result.pop_back();
  }
  if (result.empty()) result = L"Winsock error " + std::to_wstring(code);
  return result;
}

// Owns the result of GetAddrInfoW; pointers into the list are valid only while this lives.
struct AddressList {
  ADDRINFOW* head = nullptr;
  ~AddressList() {
    if (head != nullptr) FreeAddrInfoW(head);
  }
};

class WinsockStartup {
 public:
  WinsockStartup() = default;
  WinsockStartup(const WinsockStartup&) = delete;
  WinsockStartup& operator=(const WinsockStartup&) = delete;
  // WSAStartup returns its error directly. Only a successful start is paired with WSACleanup.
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

// One socket at a time, driven by messages: Connect resolves the host and starts an attempt,
// FD_CONNECT confirms it or moves on to the next address, then FD_READ, FD_WRITE and FD_CLOSE lead
// to Receive and Flush. Start must have succeeded before any of this, on the thread that
// dispatches messages, since a window's messages go to the thread that created it.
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
    // The class is registered once per process, so a second client finds it there already and can
    // use it.
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      return static_cast<int>(GetLastError());
    }
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                              nullptr);
    if (window_ == nullptr) return static_cast<int>(GetLastError());
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return 0;
  }

  ~WinsockTcpClient() override {
    // The socket goes first, while the window that receives its events still exists.
    ReleaseSocket();
    if (window_ != nullptr) DestroyWindow(window_);
  }

  // The name lookup finishes inside this call; the connection itself completes later, with
  // FD_CONNECT.
  void Connect(std::wstring_view host, std::int32_t port) override {
    if (!BeginConnect(port, WSAEINVAL)) return;
    ADDRINFOW hints{};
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
    addresses_ = std::move(list);
    next_address_ = addresses_->head;
    // The error given here is reported only if the list holds no address; each failed attempt
    // replaces it.
    TryNextAddress(WSAECONNREFUSED);
  }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kSocketMessage) {
      auto* self = reinterpret_cast<WinsockTcpClient*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      // An event is accepted only for the current socket, whose handle travels in wparam.
      if (self != nullptr && static_cast<SOCKET>(wparam) == self->socket_) {
        self->OnSocketEvent(WSAGETSELECTEVENT(lparam), WSAGETSELECTERROR(lparam));
      }
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  // next_address_ moves on before the attempt, so a later failure resumes at the following entry.
  // With addresses A and B, a refusal of A arrives as FD_CONNECT with an error, the socket is
  // dropped and this is called again for B; if B fails too, the list is at its end and B's error
  // is posted.
  void TryNextAddress(int last_error) {
    while (next_address_ != nullptr) {
      const ADDRINFOW* address = next_address_;
      next_address_ = next_address_->ai_next;
      const SOCKET s = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
      if (s == INVALID_SOCKET) {
        last_error = WSAGetLastError();
        continue;
      }
      // Also makes the socket non-blocking.
      if (WSAAsyncSelect(s, window_, kSocketMessage, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) !=
          0) {
        // Read before closesocket, which may set an error of its own.
        last_error = WSAGetLastError();
        closesocket(s);
        continue;
      }
      // WSAEWOULDBLOCK is the normal answer of a non-blocking connect: the attempt is under way.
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
          DropSocket();
          TryNextAddress(error);
          return;
        }
        // next_address_ points into the list, so both are cleared together.
        addresses_.reset();
        next_address_ = nullptr;
        SetState(TcpState::Connected);
        AnnounceConnect();
        return;
      // Winsock also posts this once after connecting, which sends output queued before then.
      case FD_WRITE:
        Flush();
        return;
      case FD_READ:
        Receive(false, 0);
        return;
      case FD_CLOSE:
        Receive(true, error);
        return;
      default:
        return;
    }
  }

  // Reads until the socket is empty, the peer has closed, an error occurs or the limit is reached.
  // Sixteen full chunks of 64 KiB make exactly 1 MiB and end the loop; with closing set there is
  // no limit.
  void Receive(bool closing, int close_error) {
    if (State() != TcpState::Connected) return;
    std::string& input = Input();
    std::size_t received = 0;
    int error = 0;
    bool peer_closed = closing;
    char chunk[64 * 1024];
    // On FD_CLOSE everything left is read now: no FD_READ follows it.
    while (closing || received < kMaxReadPerEvent) {
      const int n = ::recv(socket_, chunk, sizeof chunk, 0);
      if (n > 0) {
        input.append(chunk, static_cast<std::size_t>(n));
        received += static_cast<std::size_t>(n);
        continue;
      }
      if (n == 0) {
        peer_closed = true;
      } else if (const int code = WSAGetLastError(); code != WSAEWOULDBLOCK) {
        error = code;
      }
      break;
    }
    // Bytes read before a close or an error are handed over in the same call; the error that came
    // with FD_CLOSE wins over one from recv.
    FinishReceive(received, close_error != 0 ? close_error : error, peer_closed);
  }

  std::wstring DescribeError(int number) const override { return Describe(number); }

  void Flush() override {
    if (State() != TcpState::Connected) return;
    TcpOutputQueue& output = Output();
    while (!output.Empty()) {
      const std::string_view pending = output.Pending();
      // send takes an int length, so a longer block goes out in pieces of at most 1 GiB.
      const int size = static_cast<int>(std::min<std::size_t>(pending.size(), 1 << 30));
      const int n = ::send(socket_, pending.data(), size, 0);
      if (n > 0) {
        // send may take only part of the data; just that part leaves the queue.
        output.Consume(static_cast<std::size_t>(n));
        CountSent(static_cast<std::size_t>(n));
        continue;
      }
      const int code = WSAGetLastError();
      // FD_WRITE follows once the socket takes data again.
      if (n < 0 && code == WSAEWOULDBLOCK) return;
      Fail(n < 0 ? code : WSAECONNRESET);
      return;
    }
  }

  void DropSocket() {
    if (socket_ == INVALID_SOCKET) return;
    // Stops new notifications before the handle is closed; messages already posted are not
    // withdrawn by this.
    WSAAsyncSelect(socket_, window_, 0, 0);
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
    // Events of the old socket may already be queued; a new socket can get
    // the same handle value, so they are removed here.
    MSG message;
    while (PeekMessageW(&message, window_, kSocketMessage, kSocketMessage, PM_REMOVE)) {
    }
  }

  void DiscardSocket() override {
    DropSocket();
    addresses_.reset();
    next_address_ = nullptr;
  }

  // Declared before addresses_ and so destroyed after it: the list is freed while Winsock is still
  // started.
  WinsockStartup startup_;
  HWND window_ = nullptr;
  SOCKET socket_ = INVALID_SOCKET;
  std::shared_ptr<AddressList> addresses_;
  const ADDRINFOW* next_address_ = nullptr;
};

}  // namespace

TcpClientCreation CreateTcpClient() {
  auto client = std::make_unique<WinsockTcpClient>();
  // On failure the client is destroyed on return, and its destructor undoes the steps of Start
  // that succeeded.
  if (const int error = client->Start(); error != 0) return {nullptr, error};
  return {std::move(client), 0};
}

}  // namespace quillon::platform

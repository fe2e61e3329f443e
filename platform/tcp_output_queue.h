#pragma once
// The TCP client's pending output: appended by every send, consumed from the
// front by as many bytes as the socket took. One buffer, compacted when its
// consumed part dominates, so a long run of small sends costs no allocation
// each and a partial write keeps the rest in order.
#include <cstddef>
#include <string>
#include <string_view>

namespace quillon::platform {

class TcpOutputQueue {
 public:
  void Append(std::string_view bytes) {
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    buffer_.append(bytes);
  }
  // The bytes not yet written, oldest first.
  std::string_view Pending() const { return std::string_view(buffer_).substr(start_); }
  void Consume(std::size_t count) {
    start_ += count;
    if (start_ >= buffer_.size()) Clear();
  }
  bool Empty() const { return start_ >= buffer_.size(); }
  void Clear() {
    buffer_.clear();
    buffer_.shrink_to_fit();
    start_ = 0;
  }

 private:
  std::string buffer_;
  std::size_t start_ = 0;
};

}  // namespace quillon::platform

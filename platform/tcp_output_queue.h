#pragma once
// The TCP client's pending output: appended by every send, consumed from the
// front by as many bytes as the socket took, so a partial write keeps the
// rest in order. Small sends share a chunk (a run of short command or
// message lines costs no allocation each); a large send is one chunk of its
// own, copied once and never moved again: growing one buffer would hold the
// old and the new copy of a many-megabyte message at the same time.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace quillon::platform {

class TcpOutputQueue {
 public:
  static constexpr std::size_t kChunkSize = 64 * 1024;

  void Append(std::string_view bytes) {
    while (!bytes.empty()) {
      if (chunks_.empty() || chunks_.back().size() >= kChunkSize) {
        chunks_.emplace_back();
        // A large piece goes into a chunk sized for it.
        chunks_.back().reserve(bytes.size() > kChunkSize ? bytes.size() : kChunkSize);
      }
      std::string& last = chunks_.back();
      const std::size_t room = last.capacity() - last.size();
      const std::size_t take = bytes.size() <= room ? bytes.size() : room;
      last.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      size_ += take;
    }
  }
  // The oldest bytes not yet written (one chunk's worth).
  std::string_view Pending() const {
    if (chunks_.empty()) return {};
    return std::string_view(chunks_.front()).substr(front_offset_);
  }
  void Consume(std::size_t count) {
    size_ -= count;
    front_offset_ += count;
    if (!chunks_.empty() && front_offset_ >= chunks_.front().size()) {
      chunks_.pop_front();
      front_offset_ = 0;
    }
  }
  bool Empty() const { return size_ == 0; }
  std::size_t Size() const { return size_; }
  void Clear() {
    chunks_.clear();
    front_offset_ = 0;
    size_ = 0;
  }

 private:
  std::deque<std::string> chunks_;
  std::size_t front_offset_ = 0;
  std::size_t size_ = 0;
};

}  // namespace quillon::platform

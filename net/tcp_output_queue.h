#pragma once
// The TCP client's pending output: appended by every send, consumed from the
// front by as many bytes as the socket took, so a partial write keeps the
// rest in order. Small sends share a chunk (a run of short command lines
// costs no allocation each). Long data comes from a source in the queue's
// order: its next piece is pulled only when everything before it has been
// written, so the queue holds one piece of it at a time, whatever its length.
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "net/tcp_client.h"

namespace quillon::net {

class TcpOutputQueue {
 public:
  static constexpr std::size_t kChunkSize = 64 * 1024;

  // The oldest bytes not yet written, or the failure of the source whose
  // turn it was (then nothing more comes out of the queue).
  struct Front {
    std::string_view bytes;
    const TcpSendSource* failed = nullptr;
  };

  void Append(std::string_view bytes) {
    while (!bytes.empty()) {
      if (items_.empty() || items_.back().source || items_.back().bytes.size() >= kChunkSize) {
        items_.emplace_back();
        // A large piece goes into a chunk sized for it, copied once.
        items_.back().bytes.reserve(bytes.size() > kChunkSize ? bytes.size() : kChunkSize);
      }
      std::string& last = items_.back().bytes;
      const std::size_t room = last.capacity() - last.size();
      const std::size_t take = bytes.size() <= room ? bytes.size() : room;
      last.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      size_ += take;
    }
  }

  void Append(std::unique_ptr<TcpSendSource> source) {
    if (!source) return;
    items_.emplace_back();
    items_.back().source = std::move(source);
  }

  Front Pending() {
    for (;;) {
      if (items_.empty()) return {};
      Item& front = items_.front();
      if (!front.source) return {std::string_view(front.bytes).substr(front_offset_)};
      // The piece already pulled goes first.
      if (pulled_offset_ < pulled_.size()) {
        return {std::string_view(pulled_).substr(pulled_offset_)};
      }
      pulled_.clear();
      pulled_offset_ = 0;
      switch (front.source->Pull(pulled_)) {
        case TcpSendSource::Status::More:
          if (pulled_.empty()) continue;
          size_ += pulled_.size();
          return {pulled_};
        case TcpSendSource::Status::End:
          size_ += pulled_.size();
          front.source_ended = true;
          if (!pulled_.empty()) return {pulled_};
          PopFront();
          continue;
        case TcpSendSource::Status::Failed:
          return {{}, front.source.get()};
      }
    }
  }

  // count bytes of Pending() were written.
  void Consume(std::size_t count) {
    if (items_.empty()) return;
    size_ -= count;
    Item& front = items_.front();
    if (front.source) {
      pulled_offset_ += count;
      if (pulled_offset_ >= pulled_.size() && front.source_ended) PopFront();
      return;
    }
    front_offset_ += count;
    if (front_offset_ >= front.bytes.size()) PopFront();
  }

  // Nothing left to write: no bytes and no source.
  bool Empty() const { return items_.empty(); }
  // Bytes waiting, a source's pulled piece included (its rest is not known).
  std::size_t Size() const { return size_; }
  void Clear() {
    items_.clear();
    front_offset_ = 0;
    pulled_.clear();
    pulled_offset_ = 0;
    size_ = 0;
  }

 private:
  struct Item {
    std::string bytes;
    std::unique_ptr<TcpSendSource> source;
    bool source_ended = false;
  };

  void PopFront() {
    items_.pop_front();
    front_offset_ = 0;
    pulled_.clear();
    pulled_offset_ = 0;
  }

  std::deque<Item> items_;
  std::size_t front_offset_ = 0;
  // The piece of the front source not yet written; its capacity is reused.
  std::string pulled_;
  std::size_t pulled_offset_ = 0;
  std::size_t size_ = 0;
};

}  // namespace quillon::net

/*
 * A single-threaded event loop built on poll(). Posted tasks wait in a queue and descriptors in a
 * map of sources; pump() runs the queued tasks first and then the handlers of ready descriptors,
 * while wait_until() only blocks. The free functions at the end all reach the same loop object, so
 * sources added through them are served by UiEventLoop(). Nothing is locked, so all calls must
 * come from one thread.
 */
#include "platform/event_loop.h"

#include <poll.h>

#include <algorithm>
#include <deque>
#include <map>
#include <vector>

#include "platform/posix/poll_sources.h"

namespace quillon::platform {
namespace {

struct Source {
  int fd;
  short events;
  PollHandler handler;
};

class HostEventLoop final : public EventLoop {
 public:
  void pump() override {
    // Tasks posted while pumping run on the next pump, so a task that posts
    // itself cannot keep pump() from returning.
    std::deque<std::function<void()>> tasks;
    tasks.swap(tasks_);
    for (auto& task : tasks) task();
    std::vector<pollfd> fds;
    std::vector<int> ids;
    for (const auto& [id, source] : sources_) {
      // A source with no events stays registered but is left out of the poll until SetEvents gives
      // it some.
      if (source.events == 0) continue;
      fds.push_back(pollfd{source.fd, source.events, 0});
      ids.push_back(id);
    }
    // The zero timeout keeps pump() from blocking; a poll error is treated like having nothing
    // ready.
    if (fds.empty() || ::poll(fds.data(), fds.size(), 0) <= 0) return;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      // A handler may remove sources, its own included.
      auto it = sources_.find(ids[i]);
      if (it == sources_.end()) continue;
      // The handler is copied because removing its own source would destroy the stored function
      // while it runs.
      PollHandler handler = it->second.handler;
      handler(fds[i].revents);
    }
  }

  void wait_until(Deadline deadline) override {
    // poll() cannot see the task queue, so a queued task must end the wait here.
    if (!tasks_.empty()) return;
    std::vector<pollfd> fds;
    for (const auto& [id, source] : sources_) {
      if (source.events != 0) fds.push_back(pollfd{source.fd, source.events, 0});
    }
    const auto now = std::chrono::steady_clock::now();
    if (deadline <= now) return;
    // Round up, so the wait never returns a hair before the deadline and spins.
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    // The cap keeps a distant deadline within int. Returning after 60 seconds does no harm, as
    // PumpUntil checks the deadline and waits again.
    const int timeout = static_cast<int>(std::min<long long>(remaining, 60'000));
    ::poll(fds.data(), fds.size(), timeout);
  }

  void post(std::function<void()> task) override { tasks_.push_back(std::move(task)); }
  bool quit_requested() const override { return false; }

  int Add(int fd, short events, PollHandler handler) {
    // Ids count up and are not reused, so an id that pump() collected before a removal cannot
    // match a source added later.
    const int id = next_id_++;
    sources_.emplace(id, Source{fd, events, std::move(handler)});
    return id;
  }
  void SetEvents(int id, short events) {
    if (auto it = sources_.find(id); it != sources_.end()) it->second.events = events;
  }
  void Remove(int id) { sources_.erase(id); }

 private:
  std::map<int, Source> sources_;
  std::deque<std::function<void()>> tasks_;
  int next_id_ = 1;
};

HostEventLoop& Loop() {
  static HostEventLoop loop;
  return loop;
}

}  // namespace

EventLoop& UiEventLoop() { return Loop(); }
int AddPollSource(int fd, short events, PollHandler handler) {
  return Loop().Add(fd, events, std::move(handler));
}
void SetPollEvents(int id, short events) { Loop().SetEvents(id, events); }
void RemovePollSource(int id) { Loop().Remove(id); }

}  // namespace quillon::platform

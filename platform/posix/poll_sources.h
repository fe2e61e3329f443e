#pragma once
// Host only: file descriptors that the event loop watches with poll(). A
// socket client registers its descriptor here and gets its readiness
// delivered by pump(), on the loop's thread.
#include <functional>

namespace quillon::platform {

using PollHandler = std::function<void(short revents)>;

// Returns an id for RemovePollSource / SetPollEvents.
int AddPollSource(int fd, short events, PollHandler handler);
void SetPollEvents(int id, short events);
void RemovePollSource(int id);

}  // namespace quillon::platform

#pragma once
// What the tool's steps use of the system, built once at start-up: the
// registry, the message boxes, the clock, the event loop, the application
// folder, the mail's zone offset and the deployment settings. Tests build
// their own.
#include <functional>
#include <string>

#include "app/settings.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/event_loop.h"
#include "platform/registry.h"

namespace quillon {

struct ToolContext {
  platform::Registry& registry;
  platform::Dialogs& dialogs;
  const platform::Clock& clock;
  platform::EventLoop& loop;
  std::wstring app_folder;  // with a trailing backslash; diag.log and the work files
  std::function<std::wstring()> zone_offset;  // for the mail's "Date: " header
  Settings settings;
};

// The system's services, AppFolder, the zone offset of the time zone
// information and the settings of Quillon.ini.
ToolContext SystemContext();

}  // namespace quillon

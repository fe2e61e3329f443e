/*
 * Gathers the system's services into one context. The folder and settings are fixed here, while
 * the zone offset is worked out afresh on each call.
 */
#include "app/tool_context.h"

#include "util/ctime_zone.h"
#include "util/paths.h"

namespace quillon {

ToolContext SystemContext() {
  return ToolContext{platform::SystemRegistry(),
                     platform::SystemDialogs(),
                     platform::SystemClock(),
                     platform::UiEventLoop(),
                     AppFolder(),
                     [] { return CTimeZone().Offset(); },
                     DeploymentSettings()};
}

}  // namespace quillon

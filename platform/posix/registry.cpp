// The host has no registry of its own: an in-memory one that starts empty.
#include "platform/memory_registry.h"

namespace quillon::platform {

Registry& SystemRegistry() {
  static MemoryRegistry registry;
  return registry;
}

}  // namespace quillon::platform

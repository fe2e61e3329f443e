// The host has no Jet engine: the project's own reader is the only way.
#include "jet/engine_database.h"

namespace quillon::jet {

std::unique_ptr<EngineDatabase> EngineDatabase::Open(const std::wstring&, const std::wstring&) {
  return nullptr;
}

}  // namespace quillon::jet

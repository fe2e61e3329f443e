// The host has no registry: every key is missing. Tests bring their own
// in-memory registry.
#include "platform/registry.h"

namespace quillon::platform {
namespace {

// Keeps no state. OpenKey fails without writing a handle, so no handle passed to the other calls
// can have come from here, and they all answer that it is invalid. Output sizes and buffers are
// left untouched, so callers must check the result before reading them.
class AbsentRegistry final : public Registry {
 public:
  RegResult OpenKey(RootKey, const std::string&, KeyHandle*) override { return kErrorFileNotFound; }
  RegResult QueryValue(KeyHandle, const std::string&, std::uint32_t*, unsigned char*,
                       std::uint32_t*) override {
    return kErrorInvalidHandle;
  }
  RegResult EnumValue(KeyHandle, std::uint32_t, char*, std::uint32_t*, std::uint32_t*,
                      unsigned char*, std::uint32_t*) override {
    return kErrorInvalidHandle;
  }
  RegResult EnumKey(KeyHandle, std::uint32_t, char*, std::uint32_t*) override {
    return kErrorInvalidHandle;
  }
  RegResult QuerySubkeyDefault(KeyHandle, const std::string&, char*, std::int32_t*) override {
    return kErrorInvalidHandle;
  }
  RegResult CloseKey(KeyHandle) override { return kErrorInvalidHandle; }
};

}  // namespace

// Built on the first call and kept until the program exits, so a RegKey may hold its address.
Registry& SystemRegistry() {
  static AbsentRegistry registry;
  return registry;
}

}  // namespace quillon::platform

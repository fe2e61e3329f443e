/*
 * Passes ownership of an open key between RegKey objects and closes it once. A null registry
 * pointer marks an empty key, and moving from a key leaves it in that state, so its destructor
 * closes nothing.
 */
#include "platform/registry.h"

#include <utility>

#include "platform/text.h"

namespace quillon::platform {

RegKey::RegKey(RegKey&& other) noexcept
    : registry_(std::exchange(other.registry_, nullptr)),
      handle_(std::exchange(other.handle_, 0)) {}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  if (this != &other) {
    // The key held so far is closed first, or its handle would be lost.
    static_cast<void>(Close());
    registry_ = std::exchange(other.registry_, nullptr);
    handle_ = std::exchange(other.handle_, 0);
  }
  return *this;
}

RegResult RegKey::Open(Registry& registry, RootKey root, std::wstring_view path, RegKey& key) {
  KeyHandle handle = 0;
  const RegResult result = registry.OpenKey(root, ToAnsi(path), &handle);
  // The move assignment closes whatever key held before.
  if (result == kErrorSuccess) key = RegKey(registry, handle);
  return result;
}

RegResult RegKey::Close() {
  if (registry_ == nullptr) return kErrorSuccess;
  // Both members are cleared before the call, so even a failed close is not tried again.
  Registry* registry = std::exchange(registry_, nullptr);
  return registry->CloseKey(std::exchange(handle_, 0));
}

}  // namespace quillon::platform

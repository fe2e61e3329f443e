#pragma once
// Owns one kernel handle (file, process, thread, mutex) and closes it when it
// goes out of scope. Both null and INVALID_HANDLE_VALUE mean "none": the
// kernel's functions return one or the other on failure. Move-only.
#include <windows.h>

#include <utility>

namespace quillon::platform {

class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  HANDLE release() { return std::exchange(handle_, nullptr); }
  // Closes the handle held; true when there was none or it closed.
  bool reset(HANDLE handle = nullptr) {
    const HANDLE old = std::exchange(handle_, handle);
    if (old == nullptr || old == INVALID_HANDLE_VALUE) return true;
    return CloseHandle(old) != 0;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace quillon::platform

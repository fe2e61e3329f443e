#pragma once
// A VARIANT cleared when it goes out of scope.
#include <windows.h>

// After windows.h, which it needs.
#include <oleauto.h>

namespace quillon::jet {

class Variant {
 public:
  Variant() { VariantInit(&value_); }
  ~Variant() { VariantClear(&value_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  VARIANT* get() { return &value_; }
  const VARIANT& operator*() const { return value_; }

 private:
  VARIANT value_;
};

}  // namespace quillon::jet

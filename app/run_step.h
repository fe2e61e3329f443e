#pragma once
// The one way a step runs when its failure must not end what runs it (the
// report run, the start-up, a window handler): the failed step is skipped and
// the caller goes on with the next. Failures are the exceptions the standard
// library and our code raise; the caller learns of them only through the
// result.
#include <exception>
#include <utility>

namespace quillon {

// Runs step; false when it failed.
template <typename Step>
bool RunStep(Step&& step) noexcept {
  try {
    std::forward<Step>(step)();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace quillon

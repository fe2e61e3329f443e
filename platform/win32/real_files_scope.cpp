// A virtualised program (a 32-bit program without a requestedExecutionLevel,
// run by a standard user) that opens a file under Program Files may be shown
// the copy in %LOCALAPPDATA%\VirtualStore that an earlier virtualised writer
// left, not the file itself. Virtualisation is a switch on the process
// token, so it can be turned off for the length of one open.
#include <windows.h>

#include "platform/files.h"

namespace quillon::platform {
namespace {

// Owns the process token.
class ProcessToken {
 public:
  ProcessToken() {
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_ADJUST_DEFAULT, &token_)) {
      token_ = nullptr;
    }
  }
  ~ProcessToken() {
    if (token_ != nullptr) CloseHandle(token_);
  }
  ProcessToken(const ProcessToken&) = delete;
  ProcessToken& operator=(const ProcessToken&) = delete;

  bool Virtualised() const {
    DWORD enabled = 0;
    DWORD size = 0;
    return token_ != nullptr &&
           GetTokenInformation(token_, TokenVirtualizationEnabled, &enabled, sizeof enabled,
                               &size) &&
           enabled != 0;
  }
  bool SetVirtualised(bool on) const {
    DWORD enabled = on ? 1 : 0;
    return token_ != nullptr &&
           SetTokenInformation(token_, TokenVirtualizationEnabled, &enabled, sizeof enabled);
  }

 private:
  HANDLE token_ = nullptr;
};

}  // namespace

RealFilesScope::RealFilesScope() {
  const ProcessToken token;
  // Only a process that is virtualised is switched, and back on later.
  if (token.Virtualised()) switched_off_ = token.SetVirtualised(false);
}

RealFilesScope::~RealFilesScope() {
  if (switched_off_) ProcessToken().SetVirtualised(true);
}

}  // namespace quillon::platform

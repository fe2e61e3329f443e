#include "platform/user_folders.h"

#include <windows.h>
// windows.h first
#include <knownfolders.h>
#include <shlobj.h>

namespace quillon::platform {

std::optional<std::wstring> UserFolderPath(UserFolder folder) {
  const KNOWNFOLDERID& id = folder == UserFolder::Documents ? FOLDERID_Documents : FOLDERID_Desktop;
  PWSTR path = nullptr;
  // KF_FLAG_CREATE: a user whose folder was removed still gets it back.
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path);
  std::optional<std::wstring> found;
  if (SUCCEEDED(result) && path != nullptr && path[0] != L'\0') found = std::wstring(path);
  CoTaskMemFree(path);  // also on failure, as the API asks
  return found;
}

}  // namespace quillon::platform

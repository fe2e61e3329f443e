#include "platform/user_folders.h"

#include <windows.h>
// windows.h first
#include <knownfolders.h>
#include <shlobj.h>

namespace quillon::platform {

namespace {

const KNOWNFOLDERID& KnownFolder(UserFolder folder) {
  switch (folder) {
    case UserFolder::Documents:
      return FOLDERID_Documents;
    case UserFolder::Desktop:
      return FOLDERID_Desktop;
    case UserFolder::LocalAppData:
      break;
  }
  return FOLDERID_LocalAppData;
}

}  // namespace

std::optional<std::wstring> UserFolderPath(UserFolder folder) {
  const KNOWNFOLDERID& id = KnownFolder(folder);
  PWSTR path = nullptr;
  // KF_FLAG_CREATE: a user whose folder was removed still gets it back.
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path);
  std::optional<std::wstring> found;
  if (SUCCEEDED(result) && path != nullptr && path[0] != L'\0') found = std::wstring(path);
  CoTaskMemFree(path);  // also on failure, as the API asks
  return found;
}

}  // namespace quillon::platform

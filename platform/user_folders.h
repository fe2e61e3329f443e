#pragma once
// The user's own folders. Windows never virtualises them, so a file put
// there lies under the name it was given. Explorer shows Documents and the
// Desktop; LocalAppData (%LOCALAPPDATA%) is hidden but always there and
// always writable by its user.
#include <optional>
#include <string>

namespace quillon::platform {

enum class UserFolder { Documents, Desktop, LocalAppData };

// The folder's path without a trailing backslash; nothing when the system
// cannot give it. Windows: the known-folder API. Host: none.
std::optional<std::wstring> UserFolderPath(UserFolder folder);

}  // namespace quillon::platform

#pragma once
// The user's own folders: Explorer shows them and Windows never virtualises
// them, so a file put there is where the user can find it.
#include <optional>
#include <string>

namespace quillon::platform {

enum class UserFolder { Documents, Desktop };

// The folder's path without a trailing backslash; nothing when the system
// cannot give it. Windows: the known-folder API. Host: none.
std::optional<std::wstring> UserFolderPath(UserFolder folder);

}  // namespace quillon::platform

#include "platform/user_folders.h"

namespace quillon::platform {

// The host has no Windows user folders; tests bring their own.
std::optional<std::wstring> UserFolderPath(UserFolder) { return std::nullopt; }

}  // namespace quillon::platform
